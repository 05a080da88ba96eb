// Saves its own command line as the program does and prints the answers, then
// swaps in an empty command line to show which answers were kept.
#include <clocale>
#include <cstdio>

#include "app/command_line.h"

using namespace app;

namespace {

void Report(const char* when) {
  std::printf("%s silent=%d\n", when, app::IsSilentInstall() ? 1 : 0);
  std::printf("%s skip=%d\n", when, app::IsSkipSelDir() ? 1 : 0);
  std::printf("%s dir=%s\n", when, app::GetCmdInstallDir().c_str());
  std::printf("%s start=%d\n", when, app::IsStartAfterInstall() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  app::SetCommandLineArguments(argc, argv);
  Report("first");
  app::SetCommandLineArguments({"prog"});
  Report("second");
  return 0;
}
