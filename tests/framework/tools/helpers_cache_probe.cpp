// Reports what the path and debug helpers answer when the executable seems to
// live at argv[1], and again after it seems to have moved to argv[2]; the
// answers that are kept per process must not move with it.
#include <cstdio>
#include <string>

#include "framework/path/path_helpers.h"
#include "framework/system/debug_settings.h"
#include "platform/executable_path.h"

namespace {

void Report(const char* when) {
  std::printf("%s exe_dir=%s\n", when, GetExeDir().c_str());
  std::printf("%s module_path=%s\n", when, GetModulePath().c_str());
  std::printf("%s file_name_part=%s\n", when, GetModuleFileNamePart().c_str());
  std::printf("%s exe_folder=%s\n", when, GetExeFolder().c_str());
  std::printf("%s debug_ini=%s\n", when, GetDebugIniPath().c_str());
  std::printf("%s debug_mode=%d\n", when, IsDebugMode() ? 1 : 0);
  std::printf("%s dpi=%d\n", when, GetDebugDpi());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::SetExecutablePathForTesting(argv[1]);
  Report("first");
  platform::SetExecutablePathForTesting(argv[2]);
  Report("second");
  return 0;
}
