#include <cstdint>
#include <memory>
#include <string>

#include "app/run_at_startup.h"
#include "app/wrenly_manager.h"
#include "framework/crash/crash_handler.h"
#include "framework/text/text_units.h"

namespace app {

namespace {

constexpr size_t kCrashPathUnits = 256;  // the path buffer, terminator included
constexpr size_t kCrashInfoSetOffset = 4;
constexpr size_t kCrashInfoMarkOffset = 28;
constexpr uint32_t kCrashInfoMark = 12345678;

}  // namespace

bool InitBugReport(uint16_t major, uint16_t minor, uint16_t build, std::weak_ptr<WrenlyManager> manager) {
  const std::string& path = GetExePath();
  if (path.empty()) {
    return false;
  }
  framework::InstallCrashHandler(framework::CutToUtf16Units(path, kCrashPathUnits - 1), major, minor, build);
  framework::SetCrashInfoField(kCrashInfoSetOffset, 1);
  framework::LockUnhandledExceptionFilter();
  framework::SetCrashInfoField(kCrashInfoMarkOffset, kCrashInfoMark);
  framework::LockUnhandledExceptionFilter();
  // Called on the crash hand-off's thread, not the UI thread. OnCrash hands
  // its report straight to the report service, which must send it with
  // http_util::PostJsonFromAnyThread: the only HTTP submission a thread
  // other than the UI thread may make.
  framework::SetCrashReportCallback([manager = std::move(manager)](const std::string& text) {
    if (std::shared_ptr<WrenlyManager> owner = manager.lock()) {
      owner->OnCrash(text);
    }
  });
  return true;
}

}  // namespace app
