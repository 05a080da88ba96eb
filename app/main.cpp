#include <clocale>

#include "app/command_line.h"
#include "app/downloader_main.h"
#include "app/exit_status.h"

int main(int argc, char** argv) {
  // Arguments and old files come in the user's character set.
  std::setlocale(LC_ALL, "");
  app::SetCommandLineArguments(argc, argv);
  return app::ProcessExitStatus(app::RunDownloader(argc, argv, nullptr));
}
