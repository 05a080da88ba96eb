#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/run_at_startup.h"
#include "app/stage_base.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "platform/registry.h"

using namespace framework;
using namespace app;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Drains the thread's queue; true when a quit request was among it.
bool DrainQuit() {
  bool quit = false;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.message == platform::kQuitMessage) quit = true;
  }
  return quit;
}

class StageMachineTest : public testing::Test {
 protected:
  void SetUp() override {
    DrainQuit();
    script_.folder = temp_.Path("game");
  }
  void TearDown() override {
    manager_.reset();
    DrainQuit();
  }

  WrenlyManager& Manager() {
    if (!manager_) {
      manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
      EXPECT_TRUE(manager_->Initialize(false));
    }
    return *manager_;
  }

  void Send(platform::MessageId message, int wparam = 0, int lparam = 0) {
    Manager().OnRecvWndMsg(Manager().HiddenWindow(), message, static_cast<platform::WParam>(wparam), lparam);
  }

  // Runs the machine from the start up to the stage of `type`.
  void DriveTo(int type) {
    Manager().StartSelectDir();
    if (type >= kStageDownloadFile) {
      Manager().ConfirmSelectDir();
      Send(WM_STAGE_SUCCESS);
    }
    if (type >= kStageInstallGame) Send(WM_STAGE_SUCCESS);
    if (type >= kStageCompleted) Send(WM_STAGE_SUCCESS);
    ASSERT_EQ(Manager().state_, type);
    ASSERT_TRUE(Manager().current_stage_);
    ASSERT_EQ(Manager().current_stage_->type, type);
    log_.clear();
  }

  bool Logged(const std::string& entry) const { return std::find(log_.begin(), log_.end(), entry) != log_.end(); }
  int QuitCount() const { return static_cast<int>(std::count(log_.begin(), log_.end(), "window.close")); }

  static bool OwnRunValueExists() {
    const auto key = platform::RegistryKey::Open(kRunKey);
    return key && key->Read("Quilldrop").has_value();
  }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  std::shared_ptr<WrenlyManager> manager_;
};

TEST_F(StageMachineTest, FollowsTheStateTable) {
  struct Row {
    const char* name;
    int from;                  // stage current before the event (1: none)
    platform::MessageId event;
    int code;
    int next_state;
    int next_stage;            // type of the current stage afterwards, 0: none
    int exit_code;
    bool quits;
    const char* expected_call;  // one call that must have happened, or ""
  };
  const Row rows[] = {
      {"folder confirmed", kStageSelectDir, WM_STAGE_SUCCESS, 0, 3, 3, 0, false, "select_dir.uninit"},
      {"download finished", kStageDownloadFile, WM_STAGE_SUCCESS, 0, 4, 4, 0, false,
       "install.run:/game/launcher|GAME"},
      {"download retry", kStageDownloadFile, WM_STAGE_RETRY, 5, 3, 3, 0, false, "download.retry"},
      {"download failed", kStageDownloadFile, WM_STAGE_FAILED, 1234, 5, 0, 1234, false, "download.uninit"},
      {"install finished", kStageInstallGame, WM_STAGE_SUCCESS, 0, 5, 5, 0, false, "completed.run:/game/launcher"},
      {"install failed", kStageInstallGame, WM_STAGE_FAILED, kErrorLauncherMissing, 5, 0, kErrorLauncherMissing,
       false, "install.uninit"},
      {"launcher started", kStageCompleted, WM_STAGE_SUCCESS, 0, 5, 0, 0, true, "completed.uninit"},
      {"launch failed", kStageCompleted, WM_STAGE_FAILED, 2, 5, 5, 2, false, "window.fail_layout"},
      {"retry while folder stage", kStageSelectDir, WM_STAGE_RETRY, 5, 2, 2, 0, false, ""},
      {"retry while install stage", kStageInstallGame, WM_STAGE_RETRY, 5, 4, 4, 0, false, ""},
      {"no-action message", kStageDownloadFile, WM_STAGE_NONE, 0, 3, 3, 0, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log_.clear();
    manager_.reset();
    DrainQuit();
    script_.window_exists = true;  // a failure then waits for the user
    DriveTo(row.from);
    Send(row.event, row.code, 0);
    std::string expected = row.expected_call;
    if (const size_t at = expected.find("GAME"); at != std::string::npos) expected.replace(at, 4, script_.folder);
    EXPECT_EQ(Manager().state_, row.next_state);
    EXPECT_EQ(Manager().current_stage_ ? Manager().current_stage_->type : 0, row.next_stage);
    EXPECT_EQ(Manager().exit_code_, row.exit_code);
    EXPECT_EQ(DrainQuit(), row.quits);
    if (!expected.empty()) {
      EXPECT_TRUE(Logged(expected)) << expected;
    }
    if (row.event == WM_STAGE_RETRY && row.from != kStageDownloadFile) {
      EXPECT_TRUE(log_.empty());
    }
  }
}

TEST_F(StageMachineTest, FolderConfirmationHandsTheFolderToTheDownload) {
  Manager().StartSelectDir();
  EXPECT_EQ(Manager().state_, kStageSelectDir);
  script_.folder_valid = false;
  Manager().ConfirmSelectDir();
  EXPECT_TRUE(Logged("select_dir.invalid"));
  EXPECT_FALSE(Logged("select_dir.sure"));

  script_.folder_valid = true;
  Manager().ConfirmSelectDir();
  EXPECT_TRUE(Logged("window.installing"));
  Send(WM_STAGE_SUCCESS);
  EXPECT_EQ(Manager().install_path_, script_.folder);
  EXPECT_TRUE(Logged("download.run:" + script_.folder));
}

TEST_F(StageMachineTest, OutcomesWithoutACurrentStageOrWithoutTheNextStageEndTheRun) {
  Send(WM_STAGE_SUCCESS);
  EXPECT_TRUE(DrainQuit());
  Send(WM_STAGE_FAILED, 7, 0);
  EXPECT_TRUE(DrainQuit());
  EXPECT_EQ(Manager().state_, kManagerStateFailed);
  EXPECT_EQ(Manager().exit_code_, 0);

  manager_.reset();
  script_.make_download = false;
  DriveTo(kStageSelectDir);
  Manager().ConfirmSelectDir();
  Send(WM_STAGE_SUCCESS);
  EXPECT_FALSE(Manager().current_stage_);
  EXPECT_TRUE(DrainQuit());
}

TEST_F(StageMachineTest, AFailedInstallationCheckIsAFailureNotASuccess) {
  DriveTo(kStageInstallGame);
  Manager().need_check_install_ = true;  // and nothing in the registry
  Send(WM_STAGE_SUCCESS);
  EXPECT_FALSE(Manager().current_stage_);
  EXPECT_EQ(Manager().exit_code_, kErrorInstallCheckFailed);
  EXPECT_TRUE(DrainQuit());
}

TEST_F(StageMachineTest, ThePassedInstallationCheckGoesOnWithTheRegistrysFolder) {
  fs::create_directories(temp_.Path("registered/game"));
  temp_.WriteFile("registered/Orrin", "x");
  // The check file lies beside the install folder, also when that folder is
  // gone: ".." steps out of the folder by the path's text.
  for (const char* folder : {"registered/game", "registered/gone"}) {
    SCOPED_TRACE(folder);
    manager_.reset();
    DrainQuit();
    auto key = platform::RegistryKey::Create("SOFTWARE\\Quilldropper\\pulqgame");
    ASSERT_TRUE(key && key->SetText("InstallPath", temp_.Path(folder)) && key->SetText("setup", "s"));
    DriveTo(kStageInstallGame);
    Manager().need_check_install_ = true;
    Send(WM_STAGE_SUCCESS);
    ASSERT_TRUE(Manager().current_stage_);
    EXPECT_EQ(Manager().current_stage_->type, kStageCompleted);
    EXPECT_EQ(Manager().install_path_, temp_.Path(folder));
    EXPECT_EQ(Manager().check_path_, temp_.Path(folder) + "/../Orrin");
    EXPECT_FALSE(DrainQuit());
  }
}

TEST_F(StageMachineTest, CloseRequestsFollowTheStateAndTheNotifySetting) {
  struct Row {
    int state;
    bool need_close_notify;
    bool window_exists;
    bool asks;   // the exit confirmation is shown instead of quitting
  };
  const Row rows[] = {
      {kStageSelectDir, true, true, false},     {kStageDownloadFile, true, true, true},
      {kStageDownloadFile, false, true, false}, {kStageDownloadFile, true, false, false},
      {kStageInstallGame, true, true, true},    {kStageInstallGame, false, true, false},
      {kStageCompleted, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "state " << row.state << " notify " << row.need_close_notify << " window "
                                    << row.window_exists);
    manager_.reset();
    DrainQuit();
    script_.window_exists = row.window_exists;
    DriveTo(row.state);
    Manager().need_close_notify_ = row.need_close_notify;
    Manager().OnClickClose();
    EXPECT_EQ(Logged("window.exit_tips"), row.asks);
    EXPECT_EQ(DrainQuit(), !row.asks);
    EXPECT_EQ(Logged("download.stop"), row.state == kStageDownloadFile && !row.asks);
  }

  manager_.reset();
  DrainQuit();
  Manager().OnStageFailed(9, 0);  // after a failure: state 5, closes at once
  Manager().OnClickClose();
  EXPECT_TRUE(DrainQuit());
}

TEST_F(StageMachineTest, AnExitRequestIsTheTrayMenusExitWithoutAskingFirst) {
  // Where the tray menu's exit would ask (download, installation), a request
  // to end cannot wait for an answer: it goes on as if "Sure" was pressed.
  for (int state : {kStageSelectDir, kStageDownloadFile, kStageInstallGame, kStageCompleted}) {
    SCOPED_TRACE(state);
    manager_.reset();
    DrainQuit();
    script_.window_exists = true;
    DriveTo(state);
    Manager().need_close_notify_ = true;
    Send(kExitRequestMessage, 15);
    EXPECT_FALSE(Logged("window.exit_tips"));
    EXPECT_EQ(QuitCount(), 1);
    EXPECT_EQ(Logged("download.stop"), state == kStageDownloadFile);
    EXPECT_TRUE(DrainQuit());
    EXPECT_EQ(Manager().exit_code_, 0);
  }
}

// A run that a signal ended must not look like a success to whoever sent
// it: the process ends by the signal, unless a failure had stored its code
// (that code is the status) or the game was completed. The tray menu's exit
// is the player's own cancellation and keeps 0.
TEST_F(StageMachineTest, ARunEndsByTheSignalUnlessAFailureStoredItsCodeOrTheGameWasCompleted) {
  const struct {
    const char* name;
    int state;
    platform::MessageId before;  // an event before the exit, or 0
    int code;
    bool by_signal;  // else the tray menu's exit
    int ending_signal;
    int exit_code;
  } cases[] = {
      {"signal at the folder stage", kStageSelectDir, 0, 0, true, 15, 0},
      {"signal during the download", kStageDownloadFile, 0, 0, true, 2, 0},
      {"signal during the installation", kStageInstallGame, 0, 0, true, 15, 0},
      {"signal while the launcher starts", kStageCompleted, 0, 0, true, 15, 0},
      {"signal after a failed download", kStageDownloadFile, WM_STAGE_FAILED, 7300002, true, 0, 7300002},
      {"signal after the launcher started", kStageCompleted, WM_STAGE_SUCCESS, 0, true, 0, 0},
      {"tray menu's exit during the download", kStageDownloadFile, 0, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager_.reset();
    DrainQuit();
    script_.window_exists = true;  // a failure then waits for the player
    DriveTo(c.state);
    if (c.before != 0) Send(c.before, c.code);
    if (c.by_signal) {
      Send(kExitRequestMessage, c.ending_signal != 0 ? c.ending_signal : 15);
    } else {
      Manager().OnUserExit();
    }
    EXPECT_EQ(Manager().EndingSignal(), c.ending_signal);
    EXPECT_EQ(Manager().exit_code_, c.exit_code);
    DrainQuit();
  }
}

TEST_F(StageMachineTest, AnExitRequestDuringTheDownloadHandlesTheFolderAsTheTrayMenusExit) {
  // The tray menu's exit leaves the remove-folder flag as it is (the close
  // button clears it): a folder this run created goes, one the user had stays.
  DriveTo(kStageDownloadFile);
  temp_.WriteFile("game/.skiffet-staging/part", "x");
  Send(kExitRequestMessage, 2);
  EXPECT_FALSE(fs::exists(script_.folder));

  manager_.reset();
  DrainQuit();
  temp_.WriteFile("users/own.txt", "mine");
  script_.folder = temp_.Path("users");
  DriveTo(kStageDownloadFile);
  temp_.WriteFile("users/.skiffet-staging/part", "x");
  Send(kExitRequestMessage, 15);
  EXPECT_TRUE(fs::exists(temp_.Path("users/own.txt")));
  EXPECT_TRUE(fs::exists(temp_.Path("users/.skiffet-staging/part"))) << "kept for a later resume";
}

TEST_F(StageMachineTest, QuitRunsTwiceAndStopsTheDownloadEachTime) {
  script_.window_exists = true;
  DriveTo(kStageDownloadFile);
  Manager().Quit();
  // The close message destroys the main window, whose destruction exits again.
  Manager().OnUserExit();
  EXPECT_EQ(QuitCount(), 2);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "download.stop"), 2);
  EXPECT_TRUE(DrainQuit());
  EXPECT_EQ(Manager().exit_code_, 0);
}

TEST_F(StageMachineTest, QuittingInStatesFourAndFiveRemovesTheOwnStartValue) {
  for (int state : {kStageSelectDir, kStageDownloadFile, kStageInstallGame, kStageCompleted}) {
    SCOPED_TRACE(state);
    manager_.reset();
    DrainQuit();
    DriveTo(state);
    ASSERT_TRUE(SetRunAtStartup(false));
    Manager().OnUserExit();
    EXPECT_EQ(OwnRunValueExists(), state < kStageInstallGame);
    EXPECT_TRUE(DrainQuit());
    SetRunAtStartup(true);
  }
  // After a stage failure the state is 5 as well.
  manager_.reset();
  DriveTo(kStageDownloadFile);
  Send(WM_STAGE_FAILED, 3, 0);
  ASSERT_TRUE(SetRunAtStartup(false));
  Manager().OnUserExit();
  EXPECT_FALSE(OwnRunValueExists());
  EXPECT_EQ(Manager().exit_code_, 3) << "an exit keeps the failure's code";
}

TEST_F(StageMachineTest, TheFinishedDownloadRemovesTheOwnStartValue) {
  DriveTo(kStageDownloadFile);
  ASSERT_TRUE(SetRunAtStartup(false));
  Send(WM_STAGE_SUCCESS);
  EXPECT_FALSE(OwnRunValueExists());
  EXPECT_EQ(Manager().launcher_path_, "/game/launcher");
}

TEST_F(StageMachineTest, WithoutAWindowAFailureEndsTheRunInsteadOfWaiting) {
  // No window at all, or one that no display shows ("/SkipSelDir" without a display).
  for (const bool window_exists : {false, true}) {
    SCOPED_TRACE(window_exists ? "a window without a display" : "no window");
    manager_.reset();
    log_.clear();
    script_.window_exists = window_exists;
    script_.display_found = !window_exists;
    DriveTo(kStageDownloadFile);
    Send(WM_STAGE_FAILED, kErrorEngineNotLoaded, 0);
    EXPECT_TRUE(DrainQuit());
    EXPECT_EQ(Manager().exit_code_, kErrorEngineNotLoaded);
    EXPECT_FALSE(Logged("window.show"));
  }
}

TEST_F(StageMachineTest, RestartAfterAFailedLaunchReleasesTheCompletionStage) {
  script_.window_exists = true;
  DriveTo(kStageCompleted);
  Send(WM_STAGE_FAILED, 2, 0);
  ASSERT_TRUE(Manager().current_stage_);
  Manager().StartSelectDir();
  EXPECT_TRUE(Logged("completed.uninit"));
  EXPECT_EQ(Manager().current_stage_->type, kStageSelectDir);
  EXPECT_EQ(Manager().state_, kStageSelectDir);
}

TEST_F(StageMachineTest, AStageWhoseInitFailsEndsTheRunWithMinusOne) {
  const struct {
    int type;
    const char* name;
  } stages[] = {{kStageSelectDir, "select_dir"},
                {kStageDownloadFile, "download"},
                {kStageInstallGame, "install"},
                {kStageCompleted, "completed"}};
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.name);
    manager_.reset();
    DrainQuit();
    log_.clear();
    script_.window_exists = true;  // a failure would otherwise wait for the user
    script_.failing_init_type = stage.type;
    Manager().StartSelectDir();
    if (stage.type >= kStageDownloadFile) {
      Manager().ConfirmSelectDir();
      for (int next = kStageDownloadFile; next <= stage.type; ++next) Send(WM_STAGE_SUCCESS);
    }
    EXPECT_EQ(Manager().exit_code_, -1);
    EXPECT_EQ(Manager().state_, kManagerStateFailed);
    EXPECT_FALSE(Manager().current_stage_);
    EXPECT_TRUE(DrainQuit());
    EXPECT_TRUE(Logged(std::string(stage.name) + ".uninit"));
    EXPECT_FALSE(std::any_of(log_.begin(), log_.end(), [&](const std::string& call) {
      return call.rfind(std::string(stage.name) + ".run", 0) == 0;
    })) << "a stage that failed to initialise must not run";
  }
}

TEST_F(StageMachineTest, EachManagerCountsItsOwnRotationTicks) {
  // The launcher is started again on the ninth tick of a running rotation,
  // counted from each manager's start, not from the process's.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    manager_.reset();
    DrainQuit();
    DriveTo(kStageCompleted);
    Manager().rotate_running_ = true;
    int ticks = 0;
    while (!Logged("completed.restart") && ticks < 20) {
      Send(platform::kTimerMessage, 2);
      ++ticks;
    }
    EXPECT_EQ(ticks, 9);
    EXPECT_FALSE(Manager().rotate_running_);
  }
}

// ---- install folder removal ----

TEST_F(StageMachineTest, QuitDuringTheDownloadRemovesAFolderThisRunCreated) {
  temp_.WriteFile("outside/keep.txt", "keep");
  DriveTo(kStageDownloadFile);
  temp_.WriteFile("game/part.bin", "x");
  fs::create_directory_symlink(temp_.Path("outside"), temp_.Path("game/link"));
  ASSERT_TRUE(Manager().remove_install_dir_);
  Manager().Quit();
  EXPECT_FALSE(fs::exists(fs::symlink_status(script_.folder)));
  EXPECT_TRUE(fs::exists(temp_.Path("outside/keep.txt")));
}

TEST_F(StageMachineTest, AFolderThatExistedBeforeIsNeverRemoved) {
  temp_.WriteFile("game/users_own.txt", "mine");
  DriveTo(kStageDownloadFile);
  Manager().remove_install_dir_ = true;  // the stop button
  Manager().Quit();
  EXPECT_TRUE(fs::exists(temp_.Path("game/users_own.txt")));
}

TEST_F(StageMachineTest, ANewConfirmationOfAnExistingFolderReplacesTheRecord) {
  // This run creates "game", the user stops, restarts and confirms a folder
  // that already holds files: the stop button's flag must not reach it.
  script_.window_exists = true;
  DriveTo(kStageDownloadFile);
  Manager().remove_install_dir_ = true;
  Send(WM_STAGE_FAILED, 1, 0);  // the download stops; the failure view offers a restart
  temp_.WriteFile("users/own.txt", "mine");
  script_.folder = temp_.Path("users");
  Manager().StartSelectDir();
  Manager().ConfirmSelectDir();
  Send(WM_STAGE_SUCCESS);
  ASSERT_EQ(Manager().state_, kStageDownloadFile);
  EXPECT_TRUE(Manager().remove_install_dir_);
  Manager().Quit();
  EXPECT_TRUE(fs::exists(temp_.Path("users/own.txt")));

  // Confirming the created folder again keeps it removable.
  manager_.reset();
  DrainQuit();
  script_.folder = temp_.Path("fresh");
  DriveTo(kStageDownloadFile);
  Send(WM_STAGE_FAILED, 1, 0);
  Manager().StartSelectDir();
  Manager().ConfirmSelectDir();  // "fresh" exists now, created by this run
  Send(WM_STAGE_SUCCESS);
  Manager().remove_install_dir_ = true;
  Manager().Quit();
  EXPECT_FALSE(fs::exists(temp_.Path("fresh")));
}

TEST_F(StageMachineTest, AQuitOutsideTheDownloadNeverRemovesTheFolder) {
  DriveTo(kStageInstallGame);
  Manager().remove_install_dir_ = true;
  Manager().Quit();
  EXPECT_TRUE(fs::exists(script_.folder));
}

}  // namespace
