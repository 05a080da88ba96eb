#include "framework/system/debug_settings.h"

#include <unistd.h>

#include <mutex>

#include "framework/path/path_helpers.h"
#include "platform/executable_path.h"
#include "platform/ini_file.h"

namespace framework {

namespace {

constexpr const char* kDebugFileName = "debug.ini";

}  // namespace

const std::string& GetDebugIniPath() {
  static const std::string path = JoinPath(GetExeDir(), kDebugFileName);
  return path;
}

int GetDebugDpi() {
  int dpi = platform::ReadProfileInt(GetDebugIniPath(), "UI", "dpi", 0);
  return dpi < 0 ? 0 : dpi;
}

bool IsDebugMode() {
  static std::mutex mutex;
  static bool computed = false;
  static bool debug_mode = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (computed) return debug_mode;
  std::string path = platform::ExecutablePath();
  size_t slash = path.rfind('/');
  // Without the executable's folder there is nothing to decide by yet; ask
  // again next time rather than fixing the answer.
  if (slash == std::string::npos) return false;
  std::string marker = path.substr(0, slash + 1) + kDebugFileName;
  debug_mode = access(marker.c_str(), F_OK) == 0;
  computed = true;
  return debug_mode;
}

}  // namespace framework
