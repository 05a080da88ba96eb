/*
 * Tests the stage that checks the game's launcher, starts the installer for game 55555 only, and
 * counts down on a timer before it reports success. SetUp builds a manager and writes a
 * shell-script launcher that saves its arguments beside itself. Stage() writes a configuration and
 * builds a fresh probed stage that points at that launcher. The probed stage and window record
 * timer switches, process starts and progress-view calls, and a sink records data reports.
 * Outcomes reach the test as messages posted to the manager's hidden window, which Pump separates
 * from the stage's own messages.
 */
#include "app/stages/stage_install_game.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/bus/control_base.h"
#include "kit/language/language_table.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// A main window that notes the progress view's calls.
class ProgressWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  // Each call is logged as a "kind:value" string, so a test can compare the whole ordered sequence
  // with one vector.
  void SetInfoText(const std::string& text) override { calls.push_back("info:" + text); }
  void SetPercentText(const std::string& text) override { calls.push_back("percent:" + text); }
  void SetProgress(uint32_t percent) override { calls.push_back("progress:" + std::to_string(percent)); }
  void SetLeftTime(int32_t seconds) override { calls.push_back("left:" + std::to_string(seconds)); }
  void SetInstallFailText(const std::string& text) override { calls.push_back("fail:" + text); }
  std::vector<std::string> calls;
};

// The stage with its timer and, when asked, its process start in the test's hands.
class ProbedInstallGame : public StageInstallGame {
 public:
  using StageInstallGame::StageInstallGame;
  // Each SetCountdownTimer call appends its flag, so an empty vector means the timer was never
  // switched.
  std::vector<bool> timer;
  // When set, StartProcess returns fake_error and launches nothing; otherwise the real start runs.
  bool fake_start = false;
  int fake_error = 0;
  std::vector<std::vector<std::string>> starts;

 protected:
  void SetCountdownTimer(bool running) override { timer.push_back(running); }
  // The argument vector is recorded before either branch, so starts lists every attempt, real or
  // faked.
  int StartProcess(const std::vector<std::string>& argv) override {
    starts.push_back(argv);
    return fake_start ? fake_error : StageInstallGame::StartProcess(argv);
  }
};

struct Report {
  std::string action, ext_content;
};

class ReportSink : public framework::control_base {
 public:
  // While this sink lives, each data report on the bus is kept as its action and extension
  // content, in arrival order.
  ReportSink() {
    register_typed_service<i_service_data_report>(
        [this](std::shared_ptr<i_service_data_report> msg) { reports.push_back({msg->action, msg->ext_content}); });
  }
  std::vector<Report> reports;
};

struct Posted {
  platform::MessageId message;
  platform::WParam wparam;
  platform::LParam lparam;
};

class StageInstallGameTest : public testing::Test {
 protected:
  void SetUp() override {
    // Messages left in the queue by an earlier test are discarded, so Pump sees only this test's
    // messages.
    Drain();
    // Only TIPS_INSTALLING is loaded, and the countdown's info text "Installing" comes from it.
    kit::LanguageTexts().LoadFromText("<Language><Text id=\"TIPS_INSTALLING\" value=\"Installing\"/></Language>");
    // The command line is just the program name, so no switch changes the stage's behaviour.
    SetCommandLineArguments(std::vector<std::string>{"prog"});
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
    EXPECT_TRUE(manager_->Initialize(false));
    // The script writes each argument on its own line into "<launcher>.args", which WaitForFile
    // reads back to see exactly what the installer received.
    temp_.WriteFile("game/launcher", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    // Mode 0755 makes the script executable; the 7200102 test clears the execute bits again to
    // make the start fail.
    chmod(temp_.Path("game/launcher").c_str(), 0755);
  }
  void TearDown() override {
    // The stage is destroyed before the manager because it was built with the manager's raw
    // pointer.
    stage_.reset();
    manager_.reset();
    Drain();
    SetCommandLineArguments(std::vector<std::string>{});
  }

  // Each call rewrites the configuration and replaces the previous stage, so a reference returned
  // earlier is no longer valid. The paths are assigned after Init and point into the temp folder.
  ProbedInstallGame& Stage(const std::string& product, const std::string& game_param = "") {
    temp_.WriteFile("Quilldrop.xml", "<?xml version=\"1.0\"?>\n<Quilldrop><Product>" + product +
                                         "</Product><GameParam>" + game_param + "</GameParam></Quilldrop>\n");
    stage_ = std::make_unique<ProbedInstallGame>(manager_.get());
    stage_->SetFile(temp_.Path("Quilldrop.xml"), false);
    EXPECT_TRUE(stage_->Init());
    stage_->main_window = &window_;
    stage_->install_path = temp_.Path("game");
    stage_->launcher_path = temp_.Path("game/launcher");
    return *stage_;
  }

  // Hands the stage's own messages to it and collects what reaches the manager.
  std::vector<Posted> Pump() {
    std::vector<Posted> to_manager;
    platform::Message message;
    // Messages for the hidden window are collected and not dispatched, messages with no window are
    // dropped, and the rest go to their windows. This lets the stage handle its own posted
    // messages before the test looks at the manager's messages.
    while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
      if (message.window == manager_->HiddenWindow()) {
        to_manager.push_back({message.message, message.wparam, message.lparam});
      } else if (message.window != nullptr) {
        platform::DispatchMessage(message);
      }
    }
    return to_manager;
  }
  static void Drain() {
    platform::Message message;
    while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    }
  }
  // Timer id 1 is the countdown's timer; a tick with id 2 is ignored, as the countdown test
  // checks.
  void Tick() { stage_->OnRecvWndMsg(nullptr, platform::kTimerMessage, 1, 0); }

  // Members are destroyed in reverse order, so the state and temp folders outlive the manager and
  // the stage that use them.
  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  ProgressWindow window_{nullptr};
  ReportSink sink_;
  std::shared_ptr<WrenlyManager> manager_;
  std::unique_ptr<ProbedInstallGame> stage_;
};

std::string WaitForFile(const std::string& path) {
  // Polls for at most 500 × 10 ms = 5 s while the installer runs in its own process. The extra 50
  // ms gives the script time to finish writing before the file is read.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ReadFileBytes(path);
}

}  // namespace

// Four launchers are rejected: a missing path, a symlink, a directory, and a regular file outside
// the install folder. Each one leaves the state unchanged and sends one download_failed report.
// The window shows the fail text and a zeroed progress. Nothing is started, and one
// WM_STAGE_FAILED carrying 7200101 is posted.
TEST_F(StageInstallGameTest, ALauncherThatIsNotARegularFileInsideTheFolderFailsWith7200101) {
  TempFolder outside;
  outside.WriteFile("launcher", "x");
  fs::create_symlink(temp_.Path("game/launcher"), temp_.Path("game/link"));
  fs::create_directories(temp_.Path("game/folder"));
  for (const std::string& launcher : {temp_.Path("game/missing"), temp_.Path("game/link"), temp_.Path("game/folder"),
                                      outside.Path("launcher")}) {
    SCOPED_TRACE(launcher);
    // The sink and the window are cleared on each pass so that each launcher's outcome is counted
    // alone.
    sink_.reports.clear();
    window_.calls.clear();
    ProbedInstallGame& stage = Stage("<GameID>55555</GameID>");
    stage.launcher_path = launcher;
    stage.run();
    EXPECT_EQ(manager_->state_, kStageInstallGame);
    ASSERT_EQ(sink_.reports.size(), 1u);
    EXPECT_EQ(sink_.reports[0].action, "download_failed");
    EXPECT_EQ(sink_.reports[0].ext_content,
              "{\"error_code\":-1,\"error_msg\":\"launcher exe not found\",\"progress\":100,\"speed\":0}\n");
    EXPECT_EQ(window_.calls,
              (std::vector<std::string>{
                  "fail:The key file is missing, the installation failed, please download and install again!",
                  "percent:0.0", "progress:0"}));
    EXPECT_TRUE(stage.starts.empty());
    const std::vector<Posted> posted = Pump();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_STAGE_FAILED);
    EXPECT_EQ(posted[0].wparam, 7200101u);
    EXPECT_EQ(posted[0].lparam, 0);
  }
}

TEST_F(StageInstallGameTest, AnInstallerThatDoesNotStartFailsWith7200102) {
  // Without execute bits the real start fails, yet the launcher check has passed, so the report is
  // download_success.
  chmod(temp_.Path("game/launcher").c_str(), 0644);
  ProbedInstallGame& stage = Stage("<GameID>55555</GameID>");
  stage.run();
  ASSERT_EQ(sink_.reports.size(), 1u);
  EXPECT_EQ(sink_.reports[0].action, "download_success");
  EXPECT_EQ(sink_.reports[0].ext_content, "");
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"fail:拉起进程失败！"}));
  // The timer is untouched until Pump dispatches the stage's own message. Handling that message
  // switches the timer off and posts the failure.
  EXPECT_TRUE(stage.timer.empty());
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_FAILED);
  EXPECT_EQ(posted[0].wparam, 7200102u);
  EXPECT_EQ(posted[0].lparam, 0);  // the system error stays with the stage
  EXPECT_EQ(stage.timer, std::vector<bool>{false});
}

TEST_F(StageInstallGameTest, OnlyGame55555StartsTheInstallerWithItsSplitParameters) {
  // Ids that only resemble 55555 start nothing. These are a leading zero, a prefix, a neighbour
  // and another game. Each of them starts the countdown instead.
  for (const std::string id : {"2001446", "55556", "055555", "5555"}) {
    ProbedInstallGame& stage = Stage("<GameID>" + id + "</GameID>");
    stage.run();
    EXPECT_TRUE(stage.starts.empty()) << id;
    EXPECT_EQ(stage.timer, std::vector<bool>{true}) << id;
  }
  ProbedInstallGame& defaulted = Stage("");
  defaulted.run();
  EXPECT_TRUE(defaulted.starts.empty());

  ProbedInstallGame& stage = Stage("<GameID>55555</GameID>", "<SourceID>77 x</SourceID>");
  // Splitting strips the quotes around "/opt/My Games" and turns the empty quoted pair into an
  // empty argument. The SourceID "77 x" becomes one argument, "/SourceId=77 x", space included.
  stage.user_install_para = "/D=\"/opt/My Games\" -q \"\"";
  stage.run();
  const std::vector<std::string> expected{temp_.Path("game/launcher"), "-i", "/D=/opt/My Games", "-q", "",
                                          "/SourceId=77 x"};
  ASSERT_EQ(stage.starts.size(), 1u);
  EXPECT_EQ(stage.starts[0], expected);
  // The real start: the installer gets exactly these arguments.
  EXPECT_EQ(WaitForFile(temp_.Path("game/launcher.args")), "-i\n/D=/opt/My Games\n-q\n\n/SourceId=77 x\n");

  ProbedInstallGame& no_source = Stage("<GameID>55555</GameID>");
  // Without a SourceID the vector is the launcher plus "-i" only. The start is faked, so no second
  // installer runs.
  no_source.fake_start = true;
  no_source.run();
  ASSERT_EQ(no_source.starts.size(), 1u);
  EXPECT_EQ(no_source.starts[0], (std::vector<std::string>{temp_.Path("game/launcher"), "-i"}));
}

// The command line the installer's log line shows keeps the parameters as
// they were written; only the argument vector is split.
TEST_F(StageInstallGameTest, TheInstallersCommandLineKeepsTheParametersAsWritten) {
  // Each row gives the installer parameters, the SourceID and the expected command line. An empty
  // parameter string still leaves "-i " with its trailing space, and a SourceID is appended after
  // a space.
  const struct {
    const char* para;
    const char* source_id;
    const char* command_line;
  } rows[] = {
      {"", "", "-i "},
      {"--alpha \"two words\"", "", "-i --alpha \"two words\""},
      {"/D=\"/opt/My Games\" -q \"\"", "77 x", "-i /D=\"/opt/My Games\" -q \"\" /SourceId=77 x"},
  };
  for (const auto& row : rows) {
    ProbedInstallGame& stage =
        Stage("<GameID>55555</GameID>", std::string("<SourceID>") + row.source_id + "</SourceID>");
    stage.user_install_para = row.para;
    EXPECT_EQ(stage.InstallerCommandLine(), row.command_line);
  }
}

// Run switches the timer on with a countdown of 5. Ticks one to five each show the same four calls
// with 5, 4, 3, 2 and 1 seconds left, and they post nothing. The sixth tick switches the timer off
// and posts WM_STAGE_SUCCESS.
TEST_F(StageInstallGameTest, FiveTicksCountDownAndTheSixthSucceeds) {
  ProbedInstallGame& stage = Stage("<GameID>2001446</GameID>");
  stage.run();
  EXPECT_EQ(stage.timer, std::vector<bool>{true});
  EXPECT_EQ(stage.countdown, 5);
  window_.calls.clear();
  for (int tick = 0; tick < 5; ++tick) Tick();
  std::vector<std::string> expected;
  for (int left = 5; left >= 1; --left) {
    for (const std::string& call : {std::string("info:Installing"), std::string("progress:100"),
                                    std::string("percent:100"), "left:" + std::to_string(left)}) {
      expected.push_back(call);
    }
  }
  EXPECT_EQ(window_.calls, expected);
  EXPECT_TRUE(Pump().empty());
  Tick();
  EXPECT_EQ(stage.timer, (std::vector<bool>{true, false}));
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_SUCCESS);
  // Another timer's ticks are not the countdown's.
  stage.OnRecvWndMsg(nullptr, platform::kTimerMessage, 2, 0);
  EXPECT_TRUE(Pump().empty());
}

TEST_F(StageInstallGameTest, WithoutAMainWindowTheStageNeitherSucceedsNorFails) {
  ProbedInstallGame& stage = Stage("<GameID>55555</GameID>");
  // With no main window, run and a tick start nothing, report nothing and post nothing.
  stage.main_window = nullptr;
  stage.run();
  Tick();
  EXPECT_TRUE(stage.starts.empty());
  EXPECT_TRUE(sink_.reports.empty());
  EXPECT_TRUE(Pump().empty());
  EXPECT_TRUE(stage.UnInit());
  EXPECT_TRUE(stage.UnInit());  // a second one finds nothing to release
}
