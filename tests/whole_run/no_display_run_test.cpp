// Runs that need the player but have no display to show the window on: no
// DISPLAY, or a display where nothing answers. Waiting for a player who can
// never see the window would be for ever; such a run ends at once with 201
// and says why. A run that needs nobody goes on without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/silent_display_port.h"
#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NoDisplayRun, ARunThatNeedsThePlayerEndsAtOnceWith201AndSaysWhy) {
  const SilentDisplayPort silent(true);
  ASSERT_FALSE(silent.Setting().empty()) << "no free port for a silent display";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "<install>" stands for the run's install folder
    std::string display;
    std::string why;       // in the message on standard error
    std::string log_line;  // the line the message quotes, also in the log
    std::map<std::string, std::string> settings = {};
  };
  const Case cases[] = {
      {"a relative folder, no DISPLAY",
       {"/D=rel/dir"},
       "DISPLAY=",
       "DISPLAY is not set",
       "[StageSelectDir::run()][no window to choose the folder in][dir rel/dir]"},
      {"a relative folder skipping the choice, no DISPLAY",
       {"/SkipSelDir", "/D=rel/dir"},
       "DISPLAY=",
       "DISPLAY is not set",
       "[WrenlyManager::ConfirmSelectDir]folder refused, no one can choose another[dir rel/dir]"},
      {"a relative folder skipping the choice, a display that never answers",
       {"/SkipSelDir", "/D=rel/dir"},
       silent.Setting(),
       "no X display answered at DISPLAY=\"127.0.0.1:",
       "[WrenlyManager::ConfirmSelectDir]folder refused"},
      {"a good folder still to be confirmed, a display that never answers",
       {"/D=<install>"},
       silent.Setting(),
       "no X display answered",
       "[StageSelectDir::run()][no window to choose the folder in]"},
      {"a good folder skipping the choice, an agreement to accept, no DISPLAY",
       {"/SkipSelDir", "/D=<install>"},
       "DISPLAY=",
       "DISPLAY is not set",
       "[MainWindow::OnClickInstall]install refused, no one can answer[agreement required]",
       {{"UISetting\\NeedReadTx", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WholeRun run;
    ASSERT_TRUE(run.StartPublisher());
    run.WriteConfiguration(c.settings);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument == "/D=<install>" ? "/D=" + run.install_folder() : argument);
    }
    // The README promises the end within about 5 s (the display's answer
    // time); 15 s leaves room for a loaded machine and still tells a run that
    // waits far longer than promised from one that keeps it.
    EXPECT_EQ(run.Run(arguments, {c.display}, std::chrono::seconds(15)), 201);
    const std::string output = run.Output();
    EXPECT_TRUE(Contains(output, c.why)) << output;
    EXPECT_TRUE(Contains(output, "/S /D=<folder>")) << output;
    EXPECT_TRUE(Contains(output, "status 201 (7200201)")) << output;
    EXPECT_TRUE(Contains(output, c.log_line)) << output;
    const std::vector<std::string> log = run.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(Contains(log.back(), "[Main]End, exit code:7200201")) << log.back();
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(), [&](const std::string& line) { return Contains(line, c.log_line); }));
    EXPECT_FALSE(std::filesystem::exists(run.install_folder())) << "nothing was confirmed";
  }
}

// "/SkipSelDir" with a folder it accepts needs nobody: a display that never
// answers costs only the bounded wait for it, and the game is installed.
TEST(NoDisplayRun, SkippingTheChoiceOfAGoodFolderGoesOnWithoutAWindow) {
  const SilentDisplayPort silent(true);
  ASSERT_FALSE(silent.Setting().empty()) << "no free port for a silent display";
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  EXPECT_EQ(run.Run({"/SkipSelDir", "/D=" + run.install_folder()}, {silent.Setting()}), 0) << run.Output();
  EXPECT_EQ(run.InstallDifferences(), std::vector<std::string>{});
}

}  // namespace
}  // namespace whole_run
