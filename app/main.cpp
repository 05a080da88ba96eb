/*
 * Sets the locale, saves the arguments, runs with the default factory, returns the status.
 */
#include "app/command_line.h"
#include "app/downloader_main.h"
#include "app/exit_status.h"
#include "app/program_locale.h"

int main(int argc, char** argv) {
  app::UseProgramLocale();
  app::SetCommandLineArguments(argc, argv);
  return app::FinishRun(app::RunDownloader(argc, argv, nullptr));
}
