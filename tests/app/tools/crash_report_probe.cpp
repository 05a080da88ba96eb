// Sets up the report service and the crash handler as the program does, then
// writes through a null pointer: the crash report must reach the report
// endpoint from the crash hand-off's thread. Started from a copy in a folder
// of its own (the crash dump goes beside it).
//
//   crash_report_probe <report address>

#include <cstdio>
#include <string>

#include "app/services/quilldrop_qos.h"
#include "framework/crash/crash_handler.h"
#include "framework/http/http_worker.h"
#include "platform/executable_path.h"

namespace {

__attribute__((no_sanitize("undefined"), noinline, noclone)) void NullWrite() {
  volatile int* volatile target = nullptr;
  *target = 42;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: crash_report_probe <report address>\n");
    return 2;
  }
  if (!korlan_vexa::http_worker::Instance().Start()) return 3;
  static app::QuilldropQos qos;
  qos.Init(2000, "4242", argv[1], "");
  framework::InstallCrashHandler(platform::ExecutablePath(), 1, 0, 0);
  framework::SetCrashReportCallback([](const std::string& text) { qos.SendCrashReport(text); });
  NullWrite();
  return 0;
}
