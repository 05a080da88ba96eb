/*
 * Runs the step after the download. run() first checks that launcher_path names a regular file
 * inside install_path, then reports the download as a success, and for one configured game id
 * starts the launcher with "-i" as a detached installer. Failures are posted to the stage's own
 * window, and OnRecvWndMsg passes them on to the manager as a stage failure. Otherwise a
 * one-second timer counts down, and when it runs out the manager gets stage success.
 * launcher_path, install_path and user_install_para are read here, so they must be set before
 * run().
 */
#include "app/stages/stage_install_game.h"

#include <json/value.h>

#include "app/language_file.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/stages/windows_command_line.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "framework/bus/comm_center.h"
#include "framework/log/logger.h"
#include "framework/reflection/json_text.h"
#include "platform/process_start.h"

namespace app {

namespace {

const framework::Logger g_stage_log("StageBaseLog");

constexpr platform::WParam kCountdownTimerId = 1;
constexpr uint32_t kCountdownIntervalMs = 1000;
constexpr int32_t kCountdownSeconds = 5;
// The one game whose launcher doubles as its installer.
constexpr const char* kInstallerGameId = "55555";

// Sends one report through the service bus with an action name and an optional JSON text; an empty
// ext_content is passed as it is.
void Report(const std::string& action, const std::string& ext_content) {
  auto report = std::make_shared<i_service_data_report>();
  report->action = action;
  report->ext_content = ext_content;
  framework::call_service(report);
}

// Fixed payload for a missing launcher: error code -1 with progress at 100, written as compact
// JSON so it fits in ext_content.
std::string LauncherMissingContent() {
  Json::Value content(Json::objectValue);
  content["error_code"] = -1;
  content["error_msg"] = "launcher exe not found";
  content["progress"] = 100;
  content["speed"] = 0;
  return framework::write_compact_json(content);
}

}  // namespace

StageInstallGame::StageInstallGame(WrenlyManager* owner)
    : StageBase(owner, kStageInstallGame), CConfig("Quilldrop.xml") {}

// UnInit tears down only while the window still exists, so calling it here after an earlier UnInit
// only logs.
StageInstallGame::~StageInstallGame() { StageInstallGame::UnInit(); }

bool StageInstallGame::Init() {
  g_stage_log.LogT("[StageInstallGame::Init()][Init start]");
  // The default id "2001446" differs from kInstallerGameId, so without this setting StartInstaller
  // starts nothing.
  game_id_text = GetString("Quilldrop\\Product\\GameID", "2001446");
  source_id = GetString("Quilldrop\\GameParam\\SourceID", "");
  installing_text = GetLangText("TIPS_INSTALLING");
  if (manager == nullptr) return false;
  main_window = manager->main_window_.get();
  // Initialize(true) creates the stage's own window; the countdown timer and the posted failure
  // messages both need it.
  if (Initialize(true)) return true;
  g_stage_log.LogE("[StageInstallGame::Init()][window init failed]");
  return false;
}

// Ends either with a failure posted to m_wnd, or with the countdown armed after the installer
// started or was not needed. A failed start arms nothing, because its posted message already ends
// the stage.
void StageInstallGame::run() {
  SetCurrent();
  if (manager == nullptr || main_window == nullptr) {
    g_stage_log.LogE("[StageInstallGame::run()][no pManager or mainwindow]");
    return;
  }
  g_stage_log.LogT("[check installer]checking installed exe path: %s", launcher_path);
  // Only the file the engine verified may run: a regular file in the install
  // folder, not a link that could lead anywhere.
  if (!platform::IsRegularFileInsideFolder(launcher_path, install_path)) {
    ReportLauncherMissing();
    return;
  }
  // The download is reported as a success only once the launcher file has been found.
  Report("download_success", "");
  if (StartInstaller()) {
    // The first tick comes one second after this. Ticks then show 5, 4, 3, 2 and 1, and the sixth
    // tick, with countdown at 0, posts success.
    countdown = kCountdownSeconds;
    SetCountdownTimer(true);
  }
}

void StageInstallGame::ReportLauncherMissing() {
  Report("download_failed", LauncherMissingContent());
  g_stage_log.LogT("[check installer]installed exe not found");
  main_window->SetInstallFailText("The key file is missing, the installation failed, please download and install again!");
  main_window->SetPercentText("0.0");
  main_window->SetProgress(0);
  // The manager learns of this failure through OnRecvWndMsg, with kErrorLauncherMissing in wparam
  // and 0 in lparam.
  platform::PostMessage(m_wnd, WM_INSTALL_EXE_MISSING, static_cast<platform::WParam>(kErrorLauncherMissing), 0);
}

// Each user parameter becomes its own element, split the way a Windows command line would be, and
// the launcher path is element zero.
std::vector<std::string> StageInstallGame::InstallerArguments() const {
  std::vector<std::string> argv{launcher_path, "-i"};
  for (std::string& argument : SplitWindowsArguments(user_install_para)) argv.push_back(std::move(argument));
  if (!source_id.empty()) argv.push_back("/SourceId=" + source_id);
  return argv;
}

// Built only for the log line; the process is started from InstallerArguments, so the two must be
// changed together.
std::string StageInstallGame::InstallerCommandLine() const {
  std::string command_line = "-i " + user_install_para;
  if (!source_id.empty()) command_line += " /SourceId=" + source_id;
  return command_line;
}

bool StageInstallGame::StartInstaller() {
  // Every other game id returns true without starting anything, and run() still arms the
  // countdown.
  if (game_id_text != kInstallerGameId) return true;
  g_stage_log.LogT("create process %s %s", launcher_path, InstallerCommandLine());
  const int error = StartProcess(InstallerArguments());
  if (error == 0) return true;
  main_window->SetInstallFailText("拉起进程失败！");
  platform::PostMessage(m_wnd, WM_INSTALL_START_FAILED, static_cast<platform::WParam>(kErrorInstallerNotStarted),
                        static_cast<platform::LParam>(error));
  return false;
}

// Virtual so tests can replace the spawn; StartInstaller passes a nonzero result on in lparam.
int StageInstallGame::StartProcess(const std::vector<std::string>& argv) {
  return platform::StartDetachedProcess(launcher_path, argv, "");
}

// Killing is skipped when there is no window, so UnInit can call this after the window is gone.
// Setting the timer relies on m_wnd, which Initialize creates.
void StageInstallGame::SetCountdownTimer(bool running) {
  if (running) {
    platform::SetTimer(m_wnd, kCountdownTimerId, kCountdownIntervalMs);
  } else if (m_wnd != nullptr) {
    platform::KillTimer(m_wnd, kCountdownTimerId);
  }
}

// Every message is ignored while the manager, its hidden window or the main window is missing,
// because the results go to them.
platform::LResult StageInstallGame::OnRecvWndMsg(platform::WindowHandle, platform::MessageId message,
                                                 platform::WParam wparam, platform::LParam lparam) {
  if (manager == nullptr || manager->HiddenWindow() == nullptr || main_window == nullptr) {
    g_stage_log.LogE("[StageInstallGame::OnRecvWndMsg()][no m_pManager or mainwindow]");
    return 0;
  }
  switch (message) {
    case platform::kTimerMessage:
      // Timer ids other than the countdown's are left alone.
      if (wparam != kCountdownTimerId) break;
      // Stopping the timer before posting matters: countdown stays at 0, so each later tick would
      // post WM_STAGE_SUCCESS again.
      if (countdown < 1) {
        SetCountdownTimer(false);
        PostToManager(WM_STAGE_SUCCESS, 0, 0);
        break;
      }
      // Each tick sets the bar to 100 again and shows the seconds still left before success.
      percent_text = "100";
      main_window->SetInfoText(installing_text);
      main_window->SetProgress(100);
      main_window->SetPercentText(percent_text);
      main_window->SetLeftTime(countdown);
      --countdown;
      break;
    case WM_INSTALL_START_FAILED:
      // The system error stays in the log line of the start; the manager gets
      // the stage's own code.
      SetCountdownTimer(false);
      PostToManager(WM_STAGE_FAILED, wparam, 0);
      break;
    // Both pass wparam and lparam to the manager unchanged as a stage failure.
    case WM_INSTALL_EXE_MISSING:
    case WM_INSTALL_STAGE_FAILED:
      SetCountdownTimer(false);
      PostToManager(WM_STAGE_FAILED, wparam, lparam);
      break;
    default:
      break;
  }
  return 0;
}

// Returns true whether or not there was a window to destroy.
bool StageInstallGame::UnInit() {
  g_stage_log.LogT("[StageInstallGame::UnInit()][start]");
  // The installer is a program of its own and keeps running: ending the stage
  // does not end it.
  if (m_wnd != nullptr && platform::IsWindow(m_wnd)) {
    g_stage_log.LogT("[StageInstallGame::UnInit()][destory window]");
    SetCountdownTimer(false);
    Uninitialize();
  }
  g_stage_log.LogT("[StageInstallGame::UnInit()][end]");
  return true;
}

}  // namespace app
