/*
 * Tests StageDownloadFile against a fake download engine loaded as a module. It covers retries and
 * final failures, when engines and sessions are made, kept and released, waiting for the
 * repository before the first session, the session parameter block, the install script and
 * launcher path, and how progress records drive the download view. Each test builds a program
 * folder holding Quilldrop.xml and skiffet/Fernwick.dll, a link to the fake module, and resets the
 * module's FakeEngineScript through its exported fake_engine_script. ProbedDownloadStage fixes the
 * program folder, clock and language, RecordingWindow writes each view call as text, and
 * ReportRecorder keeps data reports. Pump runs the queue, dispatching the stage's own messages and
 * answering the manager's retries with RetryDownload.
 */
#include "app/stages/stage_download_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/services/cfg_mgr.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "fake_engine/fake_engine_script.h"
#include "framework/bus/control_base.h"
#include "framework/support/loopback_http_server.h"
#include "framework/text/format.h"
#include "kit/language/language_table.h"
#include "platform/module_library.h"

using namespace app;

namespace fs = std::filesystem;

namespace {

// The stage with its program folder, clock and UI language in the test's hands.
class ProbedDownloadStage : public StageDownloadFile {
 public:
  using StageDownloadFile::StageDownloadFile;
  // The stage looks here for skiffet, install_script.dat and error_code.json; pointing it at an
  // empty folder leaves it with no module.
  std::string program_dir;
  // Counted in milliseconds: the stall test treats 10000 as ten seconds. It starts at 1000 and
  // only moves when a test sets it.
  uint32_t now = 1000;

 protected:
  std::string ProgramDir() const override { return program_dir; }
  uint32_t NowTick() const override { return now; }
  std::string UiLanguage() const override { return "en_US"; }
};

// A main window that writes down every view operation, in order.
class RecordingWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  void SetInfoText(const std::string& text) override { calls.push_back("info:" + text); }
  void SetPercentText(const std::string& text) override { calls.push_back("percent:" + text); }
  // %g prints 50.0 as "50", so the expected text is "speed:50".
  void SetSpeed(double speed) override { calls.push_back(framework::FormatText("speed:%g", speed)); }
  void SetProgress(uint32_t value) override { calls.push_back(framework::FormatText("progress:%u", value)); }
  void SetLeftTime(int32_t seconds) override { calls.push_back(framework::FormatText("left:%d", seconds)); }
  void UpdateDownloadSize(double finished, double total) override {
    calls.push_back(framework::FormatText("size:%g/%g", finished, total));
  }
  // Failure texts are kept apart from calls, so the retry tests can compare them as one list.
  void SetInstallFailText(const std::string& text) override { fail_texts.push_back(text); }
  void ShowPauseStartBtns(bool show, bool running) override {
    calls.push_back(framework::FormatText("pause_start:%d%d", show, running));
  }
  void ShowStopBtn(bool show) override { calls.push_back(framework::FormatText("stop:%d", show)); }
  void SetControlVisible(const std::string& name, bool visible) override {
    calls.push_back(framework::FormatText("visible:%s=%d", name, visible));
  }
  std::vector<std::string> calls;
  std::vector<std::string> fail_texts;
};

// Keeps the data reports the stage sends.
class ReportRecorder : public framework::control_base {
 public:
  // actions and contents are filled in step, so the same index in both lists belongs to the same
  // report.
  ReportRecorder() {
    register_typed_service<i_service_data_report>([this](std::shared_ptr<i_service_data_report> msg) {
      actions.push_back(msg->action);
      contents.push_back(msg->ext_content);
    });
  }
  std::vector<std::string> actions;
  std::vector<std::string> contents;
};

struct Posted {
  platform::MessageId message;
  int64_t wparam;
  int64_t lparam;
};

// Removes every queued message without dispatching it, so leftovers from an earlier test never
// reach a stage.
void DrainQueue() {
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
  }
}

// The speed of 50 and the 30 seconds left are fixed, so every row's view calls include "speed:50"
// and "left:30".
PallixSkiffet::SessionProgress Progress(int32_t phase, double percent, uint64_t finished, uint64_t total,
                                        int32_t status = 0) {
  PallixSkiffet::SessionProgress progress{};
  progress.status = status;
  progress.phase = phase;
  progress.percent = percent;
  progress.finished_bytes = finished;
  progress.total_bytes = total;
  progress.speed_kbps = 50;
  progress.seconds_left = 30;
  return progress;
}

class DownloadStageTest : public testing::Test {
 protected:
  void SetUp() override {
    DrainQueue();
    // The view's info texts in these tests are these values, for example "info:downloading".
    kit::LanguageTexts().LoadFromText(
        "<Language>"
        "<Text id=\"TIPS_DOWNLOADING\" value=\"downloading\"/>"
        "<Text id=\"TXT_DOWNLOAD_PAUSED\" value=\"paused\"/>"
        "<Text id=\"TXT_INITIALIZING\" value=\"initializing\"/>"
        "<Text id=\"TIPS_INSTALLING\" value=\"installing\"/>"
        "</Language>");
    SetCommandLineArguments(std::vector<std::string>{"prog"});
    fs::create_directories(program_.Path("skiffet"));
    // The stage finds its engine as skiffet/Fernwick.dll under its program folder, and this link
    // makes that file the fake module.
    fs::create_symlink(ORBWELD_FAKE_ENGINE_MODULE, program_.Path("skiffet/Fernwick.dll"));
    WriteConfig("");
    // The test relies on this being the same loaded module the stage opens through the link, so
    // that both see one g_script.
    fake_module_ = platform::LoadModule(ORBWELD_FAKE_ENGINE_MODULE).handle;
    ASSERT_NE(fake_module_, nullptr);
    auto script_function =
        reinterpret_cast<FakeEngineScriptFunction>(platform::FindModuleSymbol(fake_module_, "fake_engine_script"));
    ASSERT_NE(script_function, nullptr);
    fake_ = script_function();
    // Copying a fresh script over the module's own resets every answer and count that an earlier
    // test left behind.
    const auto fresh = std::make_unique<FakeEngineScript>();
    *fake_ = *fresh;
  }
  void TearDown() override {
    // UnInit runs while the module is still loaded, so the engine is released before FreeModule
    // unloads its code.
    if (stage_) stage_->UnInit();
    stage_.reset();
    manager_.reset();
    DrainQueue();
    platform::FreeModule(fake_module_);
    SetCommandLineArguments(std::vector<std::string>{});
  }

  void WriteConfig(const std::string& body) {
    program_.WriteFile("Quilldrop.xml", "<?xml version=\"1.0\"?>\n<Quilldrop>" + body + "</Quilldrop>\n");
  }

  WrenlyManager& Manager() {
    if (!manager_) {
      manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
      EXPECT_TRUE(manager_->Initialize(false));
    }
    return *manager_;
  }

  // The manager is made once per test and shared by each stage built here. An empty body keeps
  // whatever Quilldrop.xml was written last. main_window is set only after Init.
  ProbedDownloadStage& Stage(const std::string& config_body = "") {
    if (!config_body.empty()) WriteConfig(config_body);
    stage_ = std::make_unique<ProbedDownloadStage>(&Manager());
    stage_->SetFile(program_.Path("Quilldrop.xml"), false);
    stage_->program_dir = program_.path();
    stage_->download_dir = program_.Path("game");
    EXPECT_TRUE(stage_->Init());
    stage_->main_window = &window_;
    return *stage_;
  }

  // Runs the queue dry. The stage's messages go to the stage; what was
  // posted to the manager is returned, and a retry is answered as the
  // manager answers it while `answer_retries`. With `until`, goes on (and
  // waits for messages, such as HTTP completions) until it holds.
  std::vector<Posted> Pump(bool answer_retries = true, const std::function<bool()>& until = nullptr) {
    std::vector<Posted> posted;
    // A wait on `until` gives up after 20 seconds, and the EXPECT at the end then reports the
    // failure.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    platform::Message message;
    while (true) {
      // `until` is checked before each message, so the loop stops as soon as it holds, even with
      // messages still queued.
      if (until && until()) break;
      if (!platform::PeekMessage(message, platform::PeekMode::kRemove)) {
        // Without `until`, the first empty queue ends the run.
        if (!until || std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (manager_ && message.window == manager_->HiddenWindow()) {
        posted.push_back({message.message, static_cast<int64_t>(message.wparam), static_cast<int64_t>(message.lparam)});
        // RetryDownload queues messages of its own, and this same loop goes on draining them, so
        // one Pump follows a stage through all of its retries.
        if (message.message == WM_STAGE_RETRY && answer_retries) stage_->RetryDownload();
      } else {
        platform::DispatchMessage(message);
      }
    }
    EXPECT_TRUE(!until || until()) << "what the test waited for never came";
    return posted;
  }

  // The manager's repository service, asking `urls` in turn (the runner
  // performs one request at a time, in order).
  CCfgMgr& Repository(const std::vector<std::string>& urls) {
    WrenlyManager& manager = Manager();
    // The repository service is made once per manager and then kept, so the requests of later
    // calls queue on the same runner.
    if (!manager.cfg_mgr_) manager.cfg_mgr_ = std::make_unique<CCfgMgr>(manager_);
    for (const std::string& url : urls) {
      // Each Start is preceded by its own address, which lets a single call queue several requests
      // in order.
      manager.repo_uri_ = url;
      manager.cfg_mgr_->Start();
    }
    return *manager.cfg_mgr_;
  }

  ScopedStateFolder state_;
  TempFolder program_;
  CallLog log_;
  TestScript script_;
  RecordingWindow window_{nullptr};
  ReportRecorder reports_;
  std::shared_ptr<WrenlyManager> manager_;
  std::unique_ptr<ProbedDownloadStage> stage_;
  platform::ModuleHandle fake_module_ = nullptr;
  FakeEngineScript* fake_ = nullptr;
};

// ---------------------------------------------------------------- retries

TEST_F(DownloadStageTest, EveryFailureKindIsRetriedAsConfiguredThenFailsTheStageWithItsCode) {
  // A failure text is looked up by code under "en_US", the stage's UiLanguage, and then followed
  // by "(code, step).". A code missing from the file gets the generic text, as the next row shows.
  program_.WriteFile("error_code.json", R"({"en_US": {"7300006": "A file could not be downloaded"}})");
  const struct {
    const char* kind;
    std::function<void(FakeEngineScript&, TempFolder&)> arrange;  // null: no module
    int64_t code;
    int64_t final_step;
    std::string final_text;
  } rows[] = {
      {"engine failure",
       [](FakeEngineScript& fake, TempFolder&) {
         for (auto& action : fake.start_actions) action = FakeEngineScript::kFail;
         fake.error_code = 7300006;
         fake.step = 2;
       },
       7300006, 2, "A file could not be downloaded(7300006, 2)."},
      {"engine failure without a text",
       [](FakeEngineScript& fake, TempFolder&) {
         for (auto& action : fake.start_actions) action = FakeEngineScript::kFail;
         fake.error_code = 7300013;
         fake.step = 4;
       },
       7300013, 4, "Download failed, error code(7300013, 4). Please retry again."},
      {"crash",
       [](FakeEngineScript& fake, TempFolder&) {
         for (auto& action : fake.start_actions) action = FakeEngineScript::kCrash;
       },
       kErrorEngineCrashed, 4 /* the fourth session's id */, "Download component crashes."},
      {"session not created",
       [](FakeEngineScript& fake, TempFolder&) { fake.session_id_result = -1; }, kErrorSessionNotCreated, 0,
       "Failed to start download component."},
      {"engine folder refused",
       [](FakeEngineScript& fake, TempFolder&) { fake.set_path_result = 0; }, kErrorEngineNotLoaded, 0,
       "Failed to load download component."},
      {"no engine created",
       [](FakeEngineScript& fake, TempFolder&) { fake.create_returns_null = true; }, kErrorEngineNotLoaded, 0,
       "Failed to load download component."},
      // The loader remembers a module by the path it was opened with, so
      // this one looks in a folder that never held it.
      {"no module", nullptr, kErrorEngineNotLoaded, 0, "Failed to load download component."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    *fake_ = *std::make_unique<FakeEngineScript>();
    window_.fail_texts.clear();
    reports_.actions.clear();
    // A null arrange stands for the case with no module: the stage then looks in empty_program.
    if (row.arrange) row.arrange(*fake_, program_);
    ProbedDownloadStage& stage = Stage();
    TempFolder empty_program;
    if (!row.arrange) stage.program_dir = empty_program.path();
    stage.run();
    const std::vector<Posted> posted = Pump();
    // The default allows three retries: three WM_STAGE_RETRY messages and then one
    // WM_STAGE_FAILED, each carrying the row's code.
    ASSERT_EQ(posted.size(), 4u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(posted[i].message, WM_STAGE_RETRY);
      EXPECT_EQ(posted[i].wparam, row.code);
    }
    EXPECT_EQ(posted[3].message, WM_STAGE_FAILED);
    EXPECT_EQ(posted[3].wparam, row.code);
    EXPECT_EQ(posted[3].lparam, row.final_step);
    // The number in each retry text is how many retries remain after that one: 2, then 1, then 0.
    EXPECT_EQ(window_.fail_texts, (std::vector<std::string>{"Download failed, retrying(2)...",
                                                            "Download failed, retrying(1)...",
                                                            "Download failed, retrying(0)...", row.final_text}));
    EXPECT_EQ(stage.ui_state, kUiStopped);
    // Retries send no report; only the final failure sends download_failed, and only once.
    EXPECT_EQ(std::count(reports_.actions.begin(), reports_.actions.end(), "download_failed"), 1);
    // Every engine made is released again, and a refused one is never kept.
    stage.UnInit();
    // When create returns null there is nothing to release, so the difference equals all creates;
    // in every other row, each create has its release.
    EXPECT_EQ(fake_->creates - fake_->releases, fake_->create_returns_null ? fake_->creates : 0);
    stage_.reset();
  }
}

TEST_F(DownloadStageTest, RetryCountsFollowTheConfiguration) {
  // A negative count acts as zero, and the stage then fails on the first failure.
  const struct {
    const char* retry_times;
    int retries;
  } rows[] = {{"0", 0}, {"1", 1}, {"-2", 0}, {"5", 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.retry_times);
    *fake_ = *std::make_unique<FakeEngineScript>();
    for (auto& action : fake_->start_actions) action = FakeEngineScript::kFail;
    ProbedDownloadStage& stage =
        Stage(std::string("<Skiffet><RetryTimes>") + row.retry_times + "</RetryTimes></Skiffet>");
    stage.run();
    const std::vector<Posted> posted = Pump();
    ASSERT_EQ(posted.size(), static_cast<size_t>(row.retries + 1));
    EXPECT_EQ(posted.back().message, WM_STAGE_FAILED);
    // Each attempt makes exactly one session.
    EXPECT_EQ(fake_->sessions_created, row.retries + 1);
    EXPECT_EQ(fake_->stops, row.retries) << "each retry stops the session before";
    stage_->UnInit();
    stage_.reset();
  }
}

TEST_F(DownloadStageTest, AResultQueuedBehindARetryNeverCountsAgainstTheNextSession) {
  // The crash asks for the retry; the crashed session reports its failure
  // while the retry stops it, so the failure is queued when session 2 starts.
  fake_->start_actions[0] = FakeEngineScript::kCrashThenFailOnStop;
  fake_->start_actions[1] = FakeEngineScript::kSucceed;
  fake_->error_code = 7300006;
  ProbedDownloadStage& stage = Stage("<Skiffet><RetryTimes>1</RetryTimes></Skiffet>");
  stage.run();
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, WM_STAGE_RETRY);
  EXPECT_EQ(posted[0].wparam, kErrorEngineCrashed);
  EXPECT_EQ(posted[1].message, WM_STAGE_SUCCESS);
  // The retry used up the only one allowed, and session 1's queued failure neither spent another
  // retry nor failed session 2.
  EXPECT_EQ(stage.retries_left, 0);
  EXPECT_EQ(stage.session_id, 2);
  EXPECT_EQ(stage.ui_state, kUiFinished);
  EXPECT_EQ(window_.fail_texts, std::vector<std::string>{"Download failed, retrying(0)..."});
}

TEST_F(DownloadStageTest, AnEngineIsKeptOnlyOnceItsFolderIsAccepted) {
  fake_->set_path_result = 0;
  fake_->start_actions[0] = FakeEngineScript::kSucceed;
  ProbedDownloadStage& stage = Stage();
  stage.run();
  // Pump(false) leaves the retry unanswered, so the state after the first attempt can be checked.
  std::vector<Posted> posted = Pump(false);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_RETRY);
  // An engine whose folder was refused is released at once rather than kept for the retry.
  EXPECT_EQ(stage.engine, nullptr);
  EXPECT_EQ(fake_->releases, 1);

  fake_->set_path_result = 1;
  stage.RetryDownload();
  posted = Pump(false);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_SUCCESS);
  // The retry makes a second engine, and only the accepted engine gets a session.
  EXPECT_EQ(fake_->creates, 2);
  EXPECT_EQ(fake_->set_paths, 2);
  EXPECT_EQ(fake_->sessions_created, 1);

  // A later run reuses the engine and goes straight to a new session.
  stage.RetryDownload();
  EXPECT_EQ(fake_->creates, 2);
  EXPECT_EQ(fake_->sessions_created, 2);
  // The new run stops the finished session before it makes the next one.
  EXPECT_EQ(fake_->stops, 1);
}

TEST_F(DownloadStageTest, ACrashOfAReplacedSessionIsReportedAndOtherwiseIgnored) {
  ProbedDownloadStage& stage = Stage();
  stage.run();
  EXPECT_EQ(stage.session_id, 1);
  // Session 1 is the current one, so a crash of 7 belongs to no live session. It is only reported:
  // no retry and no failure are posted.
  stage.OnCrash(7);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(reports_.actions, std::vector<std::string>{"downloader_crash"});
  // The crash report carries the stage's current figures, all of which are zero before any
  // progress.
  EXPECT_EQ(reports_.contents[0], "{\"finished_size\":0,\"progress\":0,\"speed\":0.0}\n");
}

TEST_F(DownloadStageTest, StopEndsTheSessionAndReportsTheCancelAlsoBeforeAnySession) {
  ProbedDownloadStage& stage = Stage();
  // There is no session before run, yet the cancel is still reported.
  stage.StopDownload();
  EXPECT_EQ(reports_.actions, std::vector<std::string>{"cancel_download"});

  stage.run();
  stage.StopDownload();
  EXPECT_EQ(fake_->stops, 1);
  // The stop destroys session 1 and sets session_id back to 0.
  EXPECT_EQ(fake_->last_destroyed, 1);
  EXPECT_EQ(stage.session_id, 0);
  stage.UnInit();
  EXPECT_EQ(fake_->last_destroyed, 0) << "the final destroy receives 0 after a stop";
  EXPECT_EQ(fake_->releases, 1);
}

// ---------------------------------------------------------------- waiting for the repository

// An answer whose key file (in both parts, whatever the package) is `name`.
std::string AnswerNaming(const std::string& name) {
  // The key file list is itself a JSON string inside the answer, so its quotes are escaped;
  // "game-launcher" becomes [{\"path\":\"game-launcher\"}] in the outer text.
  const std::string key_files = "[{\\\"path\\\":\\\"" + name + "\\\"}]";
  return R"({"result":{"error_code":0},"version_info":{"cos_repo_files":"[]","key_file_info":")" + key_files +
         R"("},"launcher_version_info":{"cos_repo_files":"[]","key_file_info":")" + key_files + R"("}})";
}

// install_script is a char array, and the string ends at its first zero byte.
std::string Script(const FakeEngineScript& fake) { return fake.last_params.install_script; }

TEST_F(DownloadStageTest, TheFirstSessionWaitsForTheRepositoryAndKeepsTheNameItGaveForTheWholeStage) {
  LoopbackHttpServer server;
  server.Serve("named", AnswerNaming("game-launcher"));
  server.Serve("renamed", AnswerNaming("other-launcher"));
  // %exe_path% in the exec entry shows in the session block which launcher name the stage used.
  program_.WriteFile("install_script.dat", R"({"exec":["%exe_path%"]})");
  fake_->start_actions[0] = FakeEngineScript::kFail;
  ProbedDownloadStage& stage =
      Stage("<GameParam><ExeName>orbweld-launcher</ExeName></GameParam><Skiffet><RetryTimes>1</RetryTimes></Skiffet>");
  // The first request is held; the second, behind it, names the launcher.
  Repository({server.Url("/gated"), server.Url("/served/named")});

  stage.run();
  // Once the server has seen the held request, run has already happened, yet no session has been
  // made.
  Pump(false, [&server] { return server.RequestCount() == 1; });
  EXPECT_EQ(fake_->sessions_created, 0) << "a session before the repository had answered";

  server.OpenGate();
  // With the gate open, both requests finish, and the first session is made with the name given by
  // the second answer.
  Pump(false, [this] { return fake_->sessions_created == 1; });
  EXPECT_EQ(Manager().key_file_name_, "game-launcher");
  EXPECT_EQ(Script(*fake_), R"({"exec":["game-launcher"]})");

  // A later answer (the retry button's) names another launcher; the failed
  // session's retry and the launcher path keep the first name.
  Repository({server.Url("/served/renamed")});
  // Pumps until the new name is stored, then once more to collect the retry that session 1's
  // failure asked for.
  std::vector<Posted> posted = Pump(false, [this] { return Manager().key_file_name_ == "other-launcher"; });
  const std::vector<Posted> rest = Pump(false);
  posted.insert(posted.end(), rest.begin(), rest.end());
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_RETRY);
  stage.RetryDownload();
  EXPECT_EQ(fake_->sessions_created, 2) << "a retry goes straight to its session";
  EXPECT_EQ(Script(*fake_), R"({"exec":["game-launcher"]})");
  // The name kept from the first answer is joined to download_dir, which is program_/game.
  EXPECT_EQ(stage.GetLauncherPath(), program_.Path("game/game-launcher"));
}

TEST_F(DownloadStageTest, NoSessionIsMadeWhenTheStageStopsWhileWaitingForTheRepository) {
  LoopbackHttpServer server;
  server.Serve("named", AnswerNaming("game-launcher"));
  ProbedDownloadStage& stage = Stage();
  CCfgMgr& repository = Repository({server.Url("/gated")});
  stage.run();
  // The stop arrives while the request is still held.
  stage.StopDownload();
  EXPECT_EQ(reports_.actions, std::vector<std::string>{"cancel_download"});
  server.OpenGate();
  // Waits until the runner has no requests left, so a session made late would still be seen by the
  // check below.
  Pump(false, [&repository] { return !repository.HasOutstandingRequests(); });
  EXPECT_EQ(fake_->sessions_created, 0);
}

// ---------------------------------------------------------------- the session block

TEST_F(DownloadStageTest, TheSessionBlockCarriesTheSettings) {
  ProbedDownloadStage& stage = Stage(
      "<Product><GameID>9</GameID></Product>"
      "<Skiffet><ChannelID>7</ChannelID><BranchID>3</BranchID><VersionID>123456789012</VersionID>"
      "<SkeinGame>1</SkeinGame><RepoUri>http://127.0.0.1:1/repo</RepoUri></Skiffet>");
  // The manager's speed limit reaches the engine through SetSpeedLimit.
  Manager().speed_limit_ = 300;
  stage.run();
  ASSERT_EQ(stage.session_id, 1);
  const PallixSkiffet::SessionParams& block = fake_->last_params;
  EXPECT_EQ(block.channel_id, 7);
  EXPECT_EQ(block.reserved_8, 0);
  EXPECT_EQ(block.game_id, 9);
  EXPECT_EQ(block.branch_id, 3);
  // 123456789012 needs more than 32 bits, so version_id has to keep a 64-bit value.
  EXPECT_EQ(block.version_id, 123456789012);
  EXPECT_EQ(block.skein_game, 1);
  EXPECT_EQ(block.reserved_465984, -1);
  EXPECT_EQ(block.reserved_465988, -1);
  const auto wide = [](const char16_t* text) { return std::u16string(text); };
  // Widens each byte to one char16_t, which matches UTF-16 only for ASCII text.
  const auto utf16 = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
  EXPECT_EQ(wide(block.download_dir), utf16(program_.Path("game")));
  EXPECT_EQ(wide(block.game_dir), utf16(program_.Path("game")));
  EXPECT_EQ(wide(block.reserved_dir), u"");
  // game_dir equals download_dir, and launcher_dir is download_dir with "launcher" added.
  EXPECT_EQ(wide(block.launcher_dir), utf16(program_.Path("game/launcher")));
  EXPECT_EQ(wide(block.engine_dir), utf16(program_.Path("skiffet")));
  EXPECT_STREQ(block.repo_uri, "http://127.0.0.1:1/repo");
  EXPECT_TRUE(std::all_of(std::begin(block.proxy), std::end(block.proxy), [](char c) { return c == 0; }))
      << "an empty proxy leaves its array zero";
  EXPECT_TRUE(std::all_of(std::begin(block.install_script), std::end(block.install_script),
                          [](char c) { return c == 0; }))
      << "no script file, no script";
  EXPECT_STREQ(block.session_options, R"({"need_launcher":1,"httpdns_strategy":2})");
  EXPECT_EQ(fake_->last_speed_limit, 300);
}

TEST_F(DownloadStageTest, AValueTooLongForItsFieldRefusesTheSessionInsteadOfBeingCut) {
  const std::string long_address = "http://127.0.0.1/" + std::string(495, 'a');  // 512 bytes
  ProbedDownloadStage& stage = Stage("<Skiffet><RetryTimes>0</RetryTimes><RepoUri>" + long_address +
                                     "</RepoUri></Skiffet>");
  stage.run();
  const std::vector<Posted> posted = Pump();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_STAGE_FAILED);
  EXPECT_EQ(posted[0].wparam, kErrorSessionNotCreated);
  EXPECT_EQ(fake_->sessions_created, 0);
}

// ---------------------------------------------------------------- install script and launcher path

TEST_F(DownloadStageTest, InstallScriptVariants) {
  // The script uses CRLF line ends and contains a // line; the expected outputs show CRLF turned
  // into LF and the placeholders replaced inside the comment as well.
  const std::string script =
      "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"%exe_path%\"}],\r\n"
      "  // %exe_name% by %company%\r\n"
      "  \"exec\": [\"%exe_path%\"], \"name\": \"%app_name%\"}}\r\n";
  // In a launcher package, the GameInstallPath entry is removed and the JSON is written out
  // compactly. A folder launcher keeps the text as written, with only the placeholders replaced.
  const std::string with_game_path =
      "{\"script_content\": {\"reg\": [{\"reg_key\": \"GameInstallPath\", \"reg_value\": \"x\"},\n"
      "  {\"reg_key\": \"Launcher\", \"reg_value\": \"%exe_name%\"}]}}\n";
  // %exe_path% becomes the launcher's relative path, with "launcher\\" in front for a folder
  // launcher. %exe_name% drops ".exe". Quotes are JSON-escaped. A key file from the repository is
  // used with "/" separators, and a refused key file falls back to the configured name.
  const struct {
    const char* name;
    std::string script;
    std::string config;
    std::string key_file;
    std::string expected;
  } rows[] = {
      {"folder launcher, configured name", script,
       "<Product><CompanyName>Ma\"ker</CompanyName><ProductName>Orb</ProductName></Product>"
       "<GameParam><IsLauncher>0</IsLauncher><ExeName>launcher.exe</ExeName></GameParam>",
       "",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"launcher\\\\launcher.exe\"}],\n"
       "  // launcher by Ma\\\"ker\n"
       "  \"exec\": [\"launcher\\\\launcher.exe\"], \"name\": \"Orb\"}}\n"},
      {"no name anywhere, folder launcher", script, "<GameParam><IsLauncher>0</IsLauncher></GameParam>", "",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"launcher\\\\\"}],\n"
       "  //  by \n"
       "  \"exec\": [\"launcher\\\\\"], \"name\": \"\"}}\n"},
      {"launcher package keeps a script without the game path as written", script, "", "",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"\"}],\n"
       "  //  by \n"
       "  \"exec\": [\"\"], \"name\": \"\"}}\n"},
      {"key file from the repository", script, "<GameParam><ExeName>launcher.exe</ExeName></GameParam>",
       "bin\\start.exe",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"bin/start.exe\"}],\n"
       "  // bin/start by \n"
       "  \"exec\": [\"bin/start.exe\"], \"name\": \"\"}}\n"},
      {"refused key file", script, "<GameParam><ExeName>launcher.exe</ExeName></GameParam>", "..\\evil.exe",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"launcher.exe\"}],\n"
       "  // launcher by \n"
       "  \"exec\": [\"launcher.exe\"], \"name\": \"\"}}\n"},
      {"key file with a quote stays inside its string", script, "", "a\",\"x.exe",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"Setup\", \"reg_value\": \"a\\\",\\\"x.exe\"}],\n"
       "  // a\\\",\\\"x by \n"
       "  \"exec\": [\"a\\\",\\\"x.exe\"], \"name\": \"\"}}\n"},
      {"launcher package drops the game path", with_game_path, "<GameParam><ExeName>go.exe</ExeName></GameParam>",
       "", "{\"script_content\":{\"reg\":[{\"reg_key\":\"Launcher\",\"reg_value\":\"go\"}]}}\n"},
      {"folder launcher keeps the game path", with_game_path,
       "<GameParam><IsLauncher>0</IsLauncher><ExeName>go.exe</ExeName></GameParam>", "",
       "{\"script_content\": {\"reg\": [{\"reg_key\": \"GameInstallPath\", \"reg_value\": \"x\"},\n"
       "  {\"reg_key\": \"Launcher\", \"reg_value\": \"go\"}]}}\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    program_.WriteFile("install_script.dat", row.script);
    WriteConfig(row.config);
    ProbedDownloadStage& stage = Stage();
    // key_file_name_ is set after Init, and GetInstallScript reads it at the moment it is called.
    Manager().key_file_name_ = row.key_file;
    EXPECT_EQ(stage.GetInstallScript(), row.expected);
    stage_->UnInit();
    stage_.reset();
  }
  fs::remove(program_.Path("install_script.dat"));
  // Without install_script.dat the script is empty.
  EXPECT_EQ(Stage().GetInstallScript(), "");
}

TEST_F(DownloadStageTest, LauncherPaths) {
  // Every path is under download_dir. A repository key file wins over ExeName, with its
  // backslashes turned into "/". IsLauncher 0 adds the "launcher" folder. A key file that climbs
  // out with "..", is absolute, or contains a newline falls back to the configured name.
  const struct {
    std::string config;
    std::string key_file;
    std::string expected;
  } rows[] = {
      {"", "", "game/launcher.exe"},
      {"<GameParam><IsLauncher>0</IsLauncher></GameParam>", "", "game/launcher/launcher.exe"},
      {"<GameParam><ExeName>start.exe</ExeName></GameParam>", "", "game/start.exe"},
      {"", "Orb.exe", "game/Orb.exe"},
      {"<GameParam><IsLauncher>0</IsLauncher></GameParam>", "bin\\Orb.exe", "game/launcher/bin/Orb.exe"},
      {"<GameParam><ExeName>start.exe</ExeName></GameParam>", "../../bin/sh", "game/start.exe"},
      {"", "/bin/sh", "game/launcher.exe"},
      {"", "Orb\n.exe", "game/launcher.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key_file + " " + row.config);
    // "<Product/>" is used because Stage ignores an empty body, which would otherwise reuse the
    // previous row's file.
    ProbedDownloadStage& stage = Stage(row.config.empty() ? "<Product/>" : row.config);
    Manager().key_file_name_ = row.key_file;
    EXPECT_EQ(stage.GetLauncherPath(), program_.Path(row.expected));
    stage_->UnInit();
    stage_.reset();
  }
}

// ---------------------------------------------------------------- progress and the view

TEST_F(DownloadStageTest, ProgressRecordsDriveTheDownloadView) {
  // When finished equals total the view shows 100.00 whatever the engine's percent says. A
  // non-zero status with phase 9 still takes the downloading view.
  const struct {
    const char* name;
    PallixSkiffet::SessionProgress record;
    std::string percent_text;
    std::string size_text;
  } rows[] = {
      {"engine percent", Progress(2, 12.5, 100, 1000), "percent:12.50", "size:100/1000"},
      {"all bytes there", Progress(2, 99.0, 1000, 1000), "percent:100.00", "size:1000/1000"},
      {"no sizes yet", Progress(2, 42.0, 0, 0), "percent:42.00", "size:0/0"},
      {"non-zero status still shows while downloading", Progress(9, 7.0, 7, 100, 3), "percent:7.00", "size:7/100"},
  };
  ProbedDownloadStage& stage = Stage();
  stage.SetUiState(kUiDownloading);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window_.calls.clear();
    stage.now += 100;
    stage.OnProgress(row.record);
    Pump();
    // The expected progress is read from stage.percent after the call and cast to unsigned, so
    // 12.5 shows as "progress:12".
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"info:downloading", row.percent_text, "speed:50",
                                                       framework::FormatText("progress:%u", static_cast<unsigned>(
                                                                                                 stage.percent)),
                                                       "left:30", row.size_text}));
    EXPECT_EQ(stage.ui_state, kUiDownloading);
  }
}

TEST_F(DownloadStageTest, PhasesSetTheUiStateAndPauseKeepsItsView) {
  ProbedDownloadStage& stage = Stage();
  stage.OnProgress(Progress(1, 0, 0, 0));
  Pump();
  EXPECT_EQ(stage.ui_state, kUiInitializing);
  // Phase 1 selects the initializing state and shows the pause and start buttons with both flags
  // set.
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"info:initializing", "pause_start:11"}));

  window_.calls.clear();
  stage.OnProgress(Progress(2, 1, 1, 100));
  Pump();
  EXPECT_EQ(stage.ui_state, kUiDownloading);
  // Phase 2 selects downloading, and the first view call shows the stop button.
  EXPECT_EQ(window_.calls[0], "stop:1");

  stage.SetUiState(kUiPaused);  // the pause button
  window_.calls.clear();
  stage.OnProgress(Progress(2, 2, 2, 100));
  Pump();
  EXPECT_EQ(stage.ui_state, kUiPaused);
  EXPECT_TRUE(window_.calls.empty()) << "paused, the view stays as it is";

  stage.OnProgress(Progress(4, 100, 100, 100));
  Pump();
  EXPECT_EQ(stage.ui_state, kUiInstalling);
  // Phase 4 selects installing. The percent is then shown without decimals, as "percent:100".
  EXPECT_EQ(window_.calls.front(), "visible:InstallingLayout=1");
  EXPECT_EQ(std::vector<std::string>(window_.calls.end() - 4, window_.calls.end()),
            (std::vector<std::string>{"info:installing", "percent:100", "progress:100", "size:100/100"}));
}

TEST_F(DownloadStageTest, ASuccessEndsTheStageOnlyAfterTheInstallStep) {
  ProbedDownloadStage& stage = Stage();
  for (int32_t step : {2, 4}) {
    SCOPED_TRACE(step);
    stage.SetUiState(kUiDownloading);
    PallixSkiffet::SessionResult result{};
    // With step 2 the stage still finishes, but nothing is posted; only step 4 posts success. The
    // second result arrives after the stage has finished.
    result.result = 0;
    result.step = step;
    stage.OnSessionResult(result);
    result.result = 1;  // ignored
    stage.OnSessionResult(result);
    const std::vector<Posted> posted = Pump();
    EXPECT_EQ(stage.ui_state, kUiFinished);
    EXPECT_EQ(posted.size(), step == 4 ? 1u : 0u);
  }
}

TEST_F(DownloadStageTest, AnUnchangedPercentForMoreThanTenSecondsShowsAStall) {
  ProbedDownloadStage& stage = Stage();
  stage.SetUiState(kUiDownloading);
  const auto show = [&](double value, uint32_t now) {
    window_.calls.clear();
    stage.now = now;
    stage.OnProgress(Progress(2, value, 1, 100));
    Pump();
    // A stall shows as exactly three calls, the first of which is "speed:0".
    return window_.calls.size() == 3 && window_.calls[0] == "speed:0";
  };
  EXPECT_FALSE(show(20, 1000));
  // The watch starts at the first record with this percent, at 1000. 11000 is exactly 10000 ms
  // later and is not a stall; 11001 is more and is one.
  EXPECT_FALSE(show(20, 11000)) << "exactly ten seconds is not a stall";
  EXPECT_TRUE(show(20, 11001));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"speed:0", "progress:20", "left:0"}));
  EXPECT_TRUE(show(20, 30000)) << "stalled until the percent changes";
  EXPECT_FALSE(show(21, 30001));
  // The percent changes to 0, and at 0 no stall shows even 20000 ms later.
  EXPECT_FALSE(show(0, 40000));
  EXPECT_FALSE(show(0, 60000)) << "a percent of 0 never stalls";
  EXPECT_FALSE(show(5, 70000));
  // Pausing and resuming restarts the watch, so 20000 ms at percent 5 shows no stall.
  stage.SetUiState(kUiPaused);
  stage.SetUiState(kUiDownloading);
  EXPECT_FALSE(show(5, 90000)) << "a pause starts the watch again";
}

}  // namespace
