#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <json/value.h>

#include "app/stage_base.h"
#include "app/stages/posted_copies.h"
#include "engine/pallix_skiffet.h"
#include "framework/config/config_store.h"
#include "framework/threading/lifetime_token.h"
#include "framework/window/orrin_wnd_msg_processor.h"
#include "platform/module_library.h"

namespace app {

class MainWindow;

// What the engine's sink posts to the stage's own hidden window.
constexpr platform::MessageId WM_DL_PROGRESS = 1124;      // wparam: a progress copy (PostedCopies)
constexpr platform::MessageId WM_DL_FAILED = 1125;        // wparam: error code; lparam: step
constexpr platform::MessageId WM_DL_SUCCESS = 1126;       // lparam: step
constexpr platform::MessageId WM_DL_CRASH = 1127;         // wparam: 7200001; lparam: the crashed session's id
constexpr platform::MessageId WM_DL_START_FAILED = 1128;  // wparam: 7200003
constexpr platform::MessageId WM_DL_LOAD_FAILED = 1129;   // wparam: 7200002
constexpr platform::MessageId WM_DL_REPORT = 1130;        // wparam: a report text copy (PostedCopies)

// UI states of the download view (SetUiState).
constexpr int32_t kUiStopped = 0;
constexpr int32_t kUiInitializing = 1;
constexpr int32_t kUiDownloading = 2;
constexpr int32_t kUiPaused = 3;
constexpr int32_t kUiFinished = 4;
constexpr int32_t kUiInstalling = 5;

// Download of the game's files into the install folder through the engine
// module: loads the module, creates and starts a session from the parameter
// block, shows its progress in the main window, retries a failed session as
// often as configured and reports the outcome to the manager.
//
// The launcher's name comes with the repository service's answer to the
// program's own request, which may still be on its way when the folder is
// confirmed: the first session waits until that request has ended (the folder
// stage and the window do not), and the name it then finds serves the install
// script and the launcher path for the rest of the stage, whatever a later
// answer says.
//
// The stage's methods run on the UI thread. The sink operations run on the
// engine's threads: they only copy and post to the stage's hidden window.
// That window is made anew whenever a session is stopped (retry, stop), so a
// message a stopped session had already posted is dropped with the old
// window and never counts against the next session.
class StageDownloadFile : public StageBase,
                          public framework::CConfig,
                          public framework::OrrinWndMsgProcessor,
                          public PallixSkiffet::SessionEvent {
 public:
  explicit StageDownloadFile(WrenlyManager* owner);
  ~StageDownloadFile() override;

  bool Init() override;
  bool UnInit() override;
  void run() override;

  platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message,
                                 platform::WParam wparam, platform::LParam lparam) override;

  // ---- the engine's sink (engine threads) ----
  void OnProgress(const PallixSkiffet::SessionProgress& progress) override;
  void OnSessionResult(const PallixSkiffet::SessionResult& result) override;
  void OnCrash(int32_t session_id) override;
  void OnReport(const PallixSkiffet::SessionReport& report) override;
  void OnReserved(int32_t session_id, int32_t value) override;

  // ---- session set-up ----
  void LoadConfig();
  bool LoadDownLoader();
  bool StartDownLoadClient(const std::string& folder);
  std::string GetInstallScript();
  // The folder "skiffet" beside the executable.
  std::string GetDownLoaderDir();
  // Full path of the launcher executable inside the download folder.
  virtual std::string GetLauncherPath();

  // ---- a running session ----
  // Stops the session and runs a new one (the manager's retry message).
  virtual void RetryDownload();
  // Stops and destroys the session (the manager's quit); the module stays.
  virtual void StopDownload();
  // Applies the speed limit (0: none) to a running session.
  virtual void ApplySpeedLimit(int limit);
  void SetUiState(int32_t state);
  bool IsProgressStalled(double percent);
  std::string FormatErrorMsg(uint32_t code, uint32_t step);
  void OnDownloadFailed(const std::string& text, int32_t code, int32_t step);
  void ReportData(const std::string& action, Json::Value ext);
  void LoadErrorCodes();

  std::string download_dir;
  double percent = 0;
  MainWindow* main_window = nullptr;
  std::string downloading_text;
  std::string paused_text;
  bool is_launcher = false;
  std::string exe_name;
  PallixSkiffet::Engine* engine = nullptr;
  int32_t session_id = 0;
  int32_t retries_left = 0;
  double last_speed = 0;
  int32_t time_left = 0;
  int32_t game_id = 0;
  int32_t channel_id = 0;
  int32_t branch_id = 0;
  int64_t version_id = 0;
  bool skein_game = false;
  std::string proxy;
  std::string repo_uri;
  int32_t ui_state = kUiStopped;
  uint32_t stall_tick = 0;
  double stall_percent = 0;
  int32_t report_percent = 0;
  uint64_t finished_size = 0;
  std::map<uint32_t, std::string> error_messages;

 protected:
  // The executable's folder; the engine's folder, "error_code.json" and
  // "install_script.dat" are found in it.
  virtual std::string ProgramDir() const;
  // Milliseconds of the system's tick count, for the stall rule.
  virtual uint32_t NowTick() const;
  // The run's UI language, which selects the texts of "error_code.json".
  virtual std::string UiLanguage() const;

 private:
  // The repository's launcher name when it passes the key-file check, else
  // `configured` (a refused name is logged). Once the first session was made,
  // the name the repository had given then.
  std::string LauncherFileName(const std::string& configured) const;
  // Creates the session once the repository requests sent so far have ended.
  void AwaitRepositoryThenStart();
  void OnRepositorySettled();
  void StartSession();
  bool CreateStageWindow();
  // Drops the window with every message posted to it, and makes a new one.
  bool RenewStageWindow();
  void DestroyStageWindow();
  void EndSession();
  void ReleaseEngine();
  void PostToStage(platform::MessageId message, platform::WParam wparam, platform::LParam lparam);
  void OnProgressMessage(platform::WParam wparam);
  void ShowProgress(const PallixSkiffet::SessionProgress& progress);
  void OnSuccessMessage(int32_t step);
  void OnCrashMessage(int32_t code, int32_t crashed_id);
  void OnReportMessage(platform::WParam wparam);
  void ShowUiState(int32_t state);

  platform::ModuleHandle module_ = nullptr;
  PallixSkiffet::CreateFunction create_ = nullptr;
  PallixSkiffet::ReleaseFunction release_ = nullptr;
  // The window the sink posts to, read on the engine's threads.
  std::atomic<platform::WindowHandle> sink_window_{nullptr};
  PostedCopies<PallixSkiffet::SessionProgress> progress_copies_;
  PostedCopies<std::string> report_copies_;
  bool awaiting_repository_ = false;
  // The repository's key file name, taken when the first session is made.
  std::optional<std::string> taken_key_file_name_;
  framework::LifetimeToken lifetime_;  // last member: the repository's call checks it first
};

}  // namespace app
