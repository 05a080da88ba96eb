/*
 * Tests StageCompleted, the stage that starts the installed launcher. The tests cover which folder
 * the launcher runs in, how a failed start becomes the manager's exit code, when the
 * LaunchShouldSure start button is used, and when the Run registry value and the desktop autostart
 * entry are written. Each case builds a WrenlyManager over TestFactory, writes a Quilldrop.xml
 * holding the case's settings, and makes the stage with its install and launcher paths inside a
 * temporary folder. The launcher is a shell script that appends its working folder to
 * "launcher.runs". Messages posted to the manager's hidden window are read back with Pump, and a
 * quit message sets quit_. Silent runs go through a separate probe process.
 */
#include "app/stages/stage_completed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/probe_answers.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/bus/control_base.h"
#include "kit/window/x11_display.h"
#include "platform/desktop_registration.h"
#include "platform/registry.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// The test clears this key before each row and reads it afterwards to see whether the autostart
// value was written.
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class ReportSink : public framework::control_base {
 public:
  ReportSink() {
    // Each report is stored as "action ext_content" in one string, so a launch report reads as
    // "launch_game {...}".
    register_typed_service<i_service_data_report>([this](std::shared_ptr<i_service_data_report> msg) {
      reports.push_back(msg->action + " " + msg->ext_content);
    });
  }
  std::vector<std::string> reports;
};

struct Posted {
  platform::MessageId message;
  platform::WParam wparam;
};

std::string WaitForFile(const std::string& path) {
  // Polls up to 500 times at 10 ms intervals, about five seconds, and then waits 50 ms more so a
  // write still in progress can finish. It returns whatever bytes are present, which may be none.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ReadFileBytes(path);
}

class StageCompletedTest : public testing::Test {
 protected:
  void SetUp() override {
    kit::SetHeadless(true);  // the boxes of a failed launch must not wait for a user
    // The launcher registration after the download writes into the user's configuration folder.
    setenv("XDG_CONFIG_HOME", temp_.Path("config").c_str(), 1);
    // Drains messages left over from earlier tests before this test starts counting them.
    Pump();
    // The script appends pwd, so each start adds one line naming the folder it ran in.
    temp_.WriteFile("game/bin/launcher", "#!/bin/sh\npwd >> \"$0.runs\"\n");
    chmod(temp_.Path("game/bin/launcher").c_str(), 0755);
  }
  void TearDown() override {
    // The stage holds the manager's address, so the stage is released before the manager.
    stage_.reset();
    manager_.reset();
    Pump();
    SetCommandLineArguments(std::vector<std::string>{});
    unsetenv("XDG_CONFIG_HOME");
  }

  // Each call drops the previous stage, builds a fresh manager with its main window, and rewrites
  // Quilldrop.xml. The AutoRun key name is read before Init. The install and launcher paths are
  // set only after Init, pointing into the temporary folder.
  StageCompleted& Stage(const std::string& config, const std::vector<std::string>& arguments = {"prog"}) {
    stage_.reset();
    SetCommandLineArguments(arguments);
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
    EXPECT_TRUE(manager_->Initialize(false));
    manager_->main_window_->CreateMainWindow();
    temp_.WriteFile("Quilldrop.xml", "<?xml version=\"1.0\"?>\n<Quilldrop>" + config + "</Quilldrop>\n");
    stage_ = std::make_unique<StageCompleted>(manager_.get());
    stage_->SetFile(temp_.Path("Quilldrop.xml"), false);
    stage_->reg_key_name = stage_->GetString("Quilldrop\\AutoRun\\RegKeyName", "");
    EXPECT_TRUE(stage_->Init());
    stage_->install_path = temp_.Path("game");
    stage_->launcher_path = temp_.Path("game/bin/launcher");
    return *stage_;
  }

  // What reached the manager's window, and whether the run was told to quit.
  std::vector<Posted> Pump() {
    std::vector<Posted> posted;
    platform::Message message;
    while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
      if (message.message == platform::kQuitMessage) quit_ = true;
      // Only messages addressed to the manager's hidden window are returned, together with their
      // wparam. A quit message is noted whichever window it was sent to.
      if (manager_ && message.window == manager_->HiddenWindow()) posted.push_back({message.message, message.wparam});
    }
    return posted;
  }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  ReportSink sink_;
  bool quit_ = false;
  std::shared_ptr<WrenlyManager> manager_;
  std::unique_ptr<StageCompleted> stage_;
};

}  // namespace

TEST_F(StageCompletedTest, WithoutConfirmationTheLauncherStartsInTheCurrentFolderAndTheStageSucceeds) {
  StageCompleted& stage = Stage("");
  stage.run();
  EXPECT_EQ(manager_->state_, kStageCompleted);
  // Without confirmation, the launcher runs in the test process's current folder rather than in
  // its own folder.
  EXPECT_EQ(WaitForFile(temp_.Path("game/bin/launcher.runs")), fs::current_path().string() + "\n");
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_SUCCESS);
  EXPECT_FALSE(quit_);
}

TEST_F(StageCompletedTest, AFailedLaunchStoresItsSystemErrorAsTheExitCode) {
  // Removing the execute bits makes every start of the launcher fail with EACCES.
  chmod(temp_.Path("game/bin/launcher").c_str(), 0644);
  {  // From run, with no window to show the start button in: the error, then quit.
    StageCompleted& stage = Stage("");
    stage.run();
    // exit_code_ holds the errno value itself.
    EXPECT_EQ(manager_->exit_code_, EACCES);
    Pump();
    EXPECT_TRUE(quit_);
  }
  {  // With a window: the start button and the stage failure carrying the error.
    script_.window_exists = true;
    quit_ = false;
    StageCompleted& stage = Stage("");
    stage.run();
    const std::vector<Posted> posted = Pump();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_STAGE_FAILED);
    EXPECT_EQ(posted[0].wparam, static_cast<platform::WParam>(EACCES));
    EXPECT_FALSE(quit_);
  }
  {  // From the start button: the report, the error as exit code, then quit.
    quit_ = false;
    StageCompleted& stage = Stage("<UISetting><LaunchShouldSure>1</LaunchShouldSure></UISetting>");
    stage.run();
    EXPECT_TRUE(sink_.reports.empty());
    stage.RestartGame();
    // The 13 in the report is the EACCES value checked just below.
    EXPECT_EQ(sink_.reports, std::vector<std::string>{"launch_game {\"error_code\":13}\n"});
    EXPECT_EQ(manager_->exit_code_, EACCES);
    Pump();
    EXPECT_TRUE(quit_);
  }
  {  // A link in the launcher's place is never started.
    sink_.reports.clear();
    fs::remove(temp_.Path("game/bin/launcher"));
    TempFolder outside;
    outside.WriteFile("launcher", "#!/bin/sh\n");
    chmod(outside.Path("launcher").c_str(), 0755);
    // The link points at an executable outside the install folder. It is refused with 7200101, and
    // that code becomes both the reported error and the exit code.
    fs::create_symlink(outside.Path("launcher"), temp_.Path("game/bin/launcher"));
    StageCompleted& stage = Stage("<UISetting><LaunchShouldSure>1</LaunchShouldSure></UISetting>");
    stage.RestartGame();
    EXPECT_EQ(sink_.reports, std::vector<std::string>{"launch_game {\"error_code\":7200101}\n"});
    EXPECT_EQ(manager_->exit_code_, 7200101);
  }
}

TEST_F(StageCompletedTest, TheStartButtonLaunchesInTheLaunchersFolderAndReportsIt) {
  script_.window_exists = true;
  StageCompleted& stage = Stage("<UISetting><LaunchShouldSure>1</LaunchShouldSure></UISetting>");
  stage.run();
  // With confirmation, run only shows the start button: nothing is posted and nothing is started.
  EXPECT_TRUE(Pump().empty());
  EXPECT_FALSE(fs::exists(temp_.Path("game/bin/launcher.runs")));
  stage.RestartGame();
  // Started from the button, the launcher runs in its own folder, game/bin.
  EXPECT_EQ(WaitForFile(temp_.Path("game/bin/launcher.runs")), temp_.Path("game/bin") + "\n");
  EXPECT_EQ(sink_.reports, std::vector<std::string>{"launch_game {\"error_code\":0}\n"});
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_SUCCESS);
}

TEST_F(StageCompletedTest, TheStartWithTheSessionValueIsWrittenOnlyWhenAllThreeConditionsHold) {
  const std::string auto_run = "<AutoRun><RegKeyName>OrbGame</RegKeyName><AutoRunPath>/abs/client launcher</AutoRunPath>"
                               "<AutoRunParam>-silent</AutoRunParam></AutoRun>";
  // The first row meets all three conditions: the auto-run flag is set, a RegKeyName is
  // configured, and /SkipSelDir is absent. Each of the next three rows lacks exactly one of them
  // and writes nothing.
  const struct {
    bool auto_run_flag;
    std::string config;
    std::vector<std::string> arguments;
    std::optional<std::string> value;
    std::optional<std::string> exec;
  } rows[] = {
      // An absolute path is still joined to the install folder, and quoted for its blank.
      {true,
       auto_run,
       {"prog"},
       "\"" + temp_.Path("game") + "/abs/client launcher\" -silent",
       "\"" + temp_.Path("game") + "/abs/client launcher\" -silent"},
      {false, auto_run, {"prog"}, std::nullopt, std::nullopt},
      {true, auto_run, {"prog", "/SkipSelDir"}, std::nullopt, std::nullopt},
      {true, "<AutoRun><AutoRunPath>x</AutoRunPath></AutoRun>", {"prog"}, std::nullopt, std::nullopt},
      // Defaults: the path without a blank stays unquoted; an empty parameter leaves a final blank.
      {true,
       "<AutoRun><RegKeyName>OrbGame</RegKeyName></AutoRun>",
       {"prog"},
       temp_.Path("game") + "/client_launcher.exe ",
       temp_.Path("game") + "/client_launcher.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.config);
    // Clearing the key for each row stops a value left by an earlier row from passing for this
    // row's value.
    platform::DeleteRegistryTree(kRunKey);
    StageCompleted& stage = Stage(row.config, row.arguments);
    stage.game_auto_run = row.auto_run_flag;
    stage.run();
    const auto key = platform::RegistryKey::Open(kRunKey);
    // A missing key and a missing value both come out as nullopt.
    const auto value = key ? key->Read("OrbGame") : std::nullopt;
    ASSERT_EQ(value.has_value(), row.value.has_value());
    if (value) {
      EXPECT_EQ(value->text, *row.value);
    }
    // The session's autostart entry comes with the value, and only with it.
    const std::string entry = platform::AutostartEntryPath("OrbGame");
    EXPECT_EQ(fs::exists(entry), row.value.has_value());
    if (row.value) {
      // The autostart entry's Exec line carries the same command as the value. It lacks the
      // trailing blank that an empty parameter leaves in the registry value, as the last row
      // shows.
      EXPECT_NE(ReadFileBytes(entry).find("\nExec=" + *row.exec + "\n"), std::string::npos);
    }
    // Removed so that the next row's existence check starts from a clean state.
    fs::remove(entry);
    Pump();
  }
}

// The silent cases run in a process of their own: silent mode is decided once per process.
TEST(StageCompletedSilent, ConfirmationAndStartAfterInstallCombinations) {
  const std::string probe = std::string(ORBWELD_TEST_TOOLS_DIR) + "/completed_stage_probe";
  const struct {
    std::string should_sure;
    std::string extra_argument;
    std::string launched;
    std::string exit_code;
  } rows[] = {
      {"0", "", "1", "0"},
      {"1", "", "1", "0"},
      {"1", "/StartAfterInstall=true", "1", "0"},
      {"1", "/StartAfterInstall=False", "1", "0"},
      {"1", "/StartAfterInstall=false", "0", "0"},
      {"0", "/StartAfterInstall=false", "1", "0"},  // without confirmation the flag does not matter
  };
  // Only LaunchShouldSure 1 together with exactly "/StartAfterInstall=false" skips the launch;
  // "False" still launches, so the match is case-sensitive. Every row quits with exit code 0.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.should_sure + " " + row.extra_argument);
    TempFolder temp;
    // The probe gets the temporary folder, the LaunchShouldSure value, a second number and "/S".
    // The second number is 0 here; it is 1 in the case below, where the launch fails with EACCES.
    const auto answers = ProbeAnswers(probe + " '" + temp.path() + "' " + row.should_sure + " 0 /S " +
                                      row.extra_argument);
    EXPECT_EQ(answers.at("launched"), row.launched);
    EXPECT_EQ(answers.at("quit"), "1");
    EXPECT_EQ(answers.at("exit_code"), row.exit_code);
  }
  // A launch that fails in a silent run ends it with the system error.
  TempFolder temp;
  const auto answers = ProbeAnswers(probe + " '" + temp.path() + "' 1 1 /S");
  EXPECT_EQ(answers.at("launched"), "0");
  EXPECT_EQ(answers.at("quit"), "1");
  EXPECT_EQ(answers.at("exit_code"), std::to_string(EACCES));
}

namespace {

// The program's completion stage behind the manager's test stages.
class RealCompletedFactory : public TestFactory {
 public:
  RealCompletedFactory(CallLog& log, const TestScript& script, std::string config)
      : TestFactory(log, script), config_(std::move(config)) {}
  // Only the completion stage is the real one; the other stages stay TestFactory's, so the run
  // below can be moved forward with plain success messages.
  std::unique_ptr<StageCompleted> CreateCompleted(WrenlyManager& manager) override {
    auto stage = std::make_unique<StageCompleted>(&manager);
    stage->SetFile(config_, false);
    return stage;
  }

 private:
  std::string config_;
};

}  // namespace

TEST_F(StageCompletedTest, AFailedLaunchInsideTheStagesRunIsTheRunsExitCode) {
  chmod(temp_.Path("game/bin/launcher").c_str(), 0644);
  // An empty Quilldrop element leaves the stage on its defaults, so it launches without waiting
  // for confirmation.
  temp_.WriteFile("Quilldrop.xml", "<?xml version=\"1.0\"?>\n<Quilldrop/>\n");
  script_.folder = temp_.Path("game");
  script_.launcher_path = temp_.Path("game/bin/launcher");
  SetCommandLineArguments(std::vector<std::string>{"prog"});
  manager_ = std::make_shared<WrenlyManager>(
      std::make_unique<RealCompletedFactory>(log_, script_, temp_.Path("Quilldrop.xml")));
  ASSERT_TRUE(manager_->Initialize(false));
  // Choosing and confirming the folder starts the run. Each success message below then moves it on
  // by one stage.
  manager_->StartSelectDir();
  manager_->ConfirmSelectDir();
  // Messages are fed straight into OnRecvWndMsg, as if the hidden window had received them.
  auto send_success = [this] { manager_->OnRecvWndMsg(manager_->HiddenWindow(), WM_STAGE_SUCCESS, 0, 0); };
  send_success();  // folder
  send_success();  // download
  send_success();  // installation: the completion stage runs and its launch fails
  EXPECT_EQ(manager_->state_, kStageCompleted);
  EXPECT_EQ(manager_->exit_code_, EACCES);
  Pump();
  EXPECT_TRUE(quit_);
}
