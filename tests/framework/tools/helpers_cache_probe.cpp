// Reports what the path and debug helpers answer when the executable seems to
// live at argv[1], and again after it seems to have moved to argv[2]; the
// answers that are kept per process must not move with it.
#include <cstdio>
#include <string>

#include "framework/path/path_helpers.h"
#include "framework/system/debug_settings.h"
#include "platform/executable_path.h"

using namespace framework;

namespace {

void Report(const char* when) {
  std::printf("%s exe_dir=%s\n", when, framework::GetExeDir().c_str());
  std::printf("%s module_path=%s\n", when, framework::GetModulePath().c_str());
  std::printf("%s file_name_part=%s\n", when, framework::GetModuleFileNamePart().c_str());
  std::printf("%s exe_folder=%s\n", when, framework::GetExeFolder().c_str());
  std::printf("%s debug_ini=%s\n", when, framework::GetDebugIniPath().c_str());
  std::printf("%s debug_mode=%d\n", when, framework::IsDebugMode() ? 1 : 0);
  std::printf("%s dpi=%d\n", when, framework::GetDebugDpi());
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
