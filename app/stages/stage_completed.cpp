/*
 * Runs the completion stage. run resolves the auto-run path against the install folder, then
 * either starts the launcher at once or leaves the launch to the start button, writes the auto-run
 * value and quits a silent install. Every launch goes through LaunchLauncher, which checks the
 * launcher path against the install folder before starting it detached. Outcomes reach the manager
 * as posted stage messages when its hidden window exists. When a launch fails and no usable main
 * window exists, the user gets a message box and the run quits with the launch error as its exit
 * code.
 */
#include "app/stages/stage_completed.h"

#include <json/value.h>

#include "app/command_line.h"
#include "app/program_message_box.h"
#include "app/run_at_startup.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "framework/bus/comm_center.h"
#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "framework/reflection/json_text.h"
#include "framework/text/format.h"
#include "platform/process_start.h"

namespace app {

namespace {

const framework::Logger g_stage_log("StageBaseLog");

constexpr size_t kMessageBoxUnits = 300;

// Sends a launch_game data report whose extra content is compact JSON such as {"error_code":0}.
void ReportLaunch(int error) {
  auto report = std::make_shared<i_service_data_report>();
  report->action = "launch_game";
  Json::Value content(Json::objectValue);
  content["error_code"] = error;
  report->ext_content = framework::write_compact_json(content);
  framework::call_service(report);
}

// Gives the launcher's folder for RestartGame. "/opt/game/run.exe" gives "/opt/game", and
// "/run.exe" gives "/". A path without a slash gives an empty string, which keeps the current
// folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

StageCompleted::StageCompleted(WrenlyManager* owner) : StageBase(owner, kStageCompleted), CConfig("Quilldrop.xml") {
  // Read in the constructor, unlike the other auto-run settings, which Init reads.
  reg_key_name = GetString("Quilldrop\\AutoRun\\RegKeyName", "");
}

bool StageCompleted::Init() {
  g_stage_log.LogT("[StageCompleted::Init()][Init start]");
  if (manager == nullptr) return false;
  main_window = manager->main_window_.get();
  // The auto-run path is relative here; run joins it to the install path.
  auto_run_path = GetString("Quilldrop\\AutoRun\\AutoRunPath", "client_launcher.exe");
  auto_run_param = GetString("Quilldrop\\AutoRun\\AutoRunParam", "");
  // Any non-zero LaunchShouldSure makes run wait for the start button instead of launching.
  launch_should_sure = GetInt("Quilldrop\\UISetting\\LaunchShouldSure", 0) != 0;
  return true;
}

bool StageCompleted::HasWindow() const { return main_window != nullptr && main_window->IsUsable(); }

int StageCompleted::LaunchLauncher(const std::string& working_folder) {
  // Only the file the engine verified may run: a regular file in the install
  // folder, not a link that could lead anywhere.
  if (!platform::IsRegularFileInsideFolder(launcher_path, install_path)) return kErrorLauncherMissing;
  // The launcher gets its own path as its only argument.
  return platform::StartDetachedProcess(launcher_path, {launcher_path}, working_folder);
}

void StageCompleted::run() {
  SetCurrent();
  auto_run_path = framework::JoinPath(install_path, auto_run_path);
  g_stage_log.LogT("[StageCompleted::run][start brask][path %s]", launcher_path);
  if (!launch_should_sure) {
    LaunchAtOnce();
  } else {
    WaitForStartButton();
  }
  // The auto-run value is written whichever launch path was taken, and before a silent run quits.
  WriteAutoRunValue();
  if (IsSilentInstall()) {
    g_stage_log.LogT("[StageCompleted::run]exit for silent install");
    if (manager != nullptr) manager->Quit();
  }
}

void StageCompleted::LaunchAtOnce() {
  const int error = LaunchLauncher("");
  if (error == 0) {
    g_stage_log.LogT("[StageCompleted::run][start brask succ][path %s]", launcher_path);
  } else {
    g_stage_log.LogT("[StageCompleted::run][start brask failed][path %s][error %d]", launcher_path, error);
  }
  // Without the manager's hidden window nothing is posted and no one is told, whatever the result.
  if (manager == nullptr || manager->HiddenWindow() == nullptr) return;
  if (error == 0) {
    PostToManager(WM_STAGE_SUCCESS, 0, 0);
    return;
  }
  // With a usable main window, a failed launch leaves the start button for another try and passes
  // the error to the manager. Only without one does the run end here.
  if (HasWindow()) {
    main_window->ShowStartGameBtn(true, true);
    PostToManager(WM_STAGE_FAILED, static_cast<platform::WParam>(error), 0);
    return;
  }
  g_stage_log.LogE("[StageCompleted::run()][no pManager or window&&tell user open]");
  TellUserAndQuit(framework::FormatBoundedUtf16(kMessageBoxUnits,
                                                "Launch game failed, error code %d;Game path:%s,Please go to this "
                                                "directory to start the game yourself.",
                                                error, install_path)
                      .text,
                  error);
}

void StageCompleted::WaitForStartButton() {
  // In a silent install no one can press the button, so it launches at once when asked to start
  // after install.
  if (IsSilentInstall()) {
    if (IsStartAfterInstall()) {
      g_stage_log.LogT("[StageCompleted::run]start for silent install");
      RestartGame();
    } else {
      g_stage_log.LogT("[StageCompleted::run]Dont start for silent install");
    }
  }
  // The button is shown whenever a window exists, even after a silent launch.
  if (HasWindow()) {
    main_window->ShowStartGameBtn(true, true);
    return;
  }
  g_stage_log.LogE("[StageCompleted::run()][no window&&tell user open]");
  // No launch failed here: nobody is there to press the button, and the run
  // keeps the exit code it has.
  ShowProgramMessageBox(framework::FormatBoundedUtf16(kMessageBoxUnits,
                                                      "inner error %d; game path:%s,Please go to this directory to "
                                                      "start the game yourself.",
                                                      0, install_path)
                            .text,
                        "error");
  if (manager != nullptr) manager->Quit();
}

void StageCompleted::WriteAutoRunValue() {
  // Skipped when auto-run is off, when no registry key name is configured, or when the folder
  // choice was skipped.
  if (!game_auto_run || reg_key_name.empty() || IsSkipSelDir()) return;
  g_stage_log.LogT("[StageCompleted::run]call WriteRegKeyForAtRun");
  WriteRegKeyForAtRun(reg_key_name.c_str(), RunValueText(auto_run_path, auto_run_param).c_str(), false);
}

void StageCompleted::RestartGame() {
  g_stage_log.LogT("[StageCompleted::RestartGame][start brask][path %s]", launcher_path);
  const int error = LaunchLauncher(FolderOf(launcher_path));
  if (error == 0) {
    g_stage_log.LogT("[StageCompleted::RestartGame][start brask succ][path %s]", launcher_path);
  } else {
    g_stage_log.LogT("[StageCompleted::RestartGame][start brask failed][path %s][error %d]", launcher_path, error);
  }
  // Every attempt made here is reported, failed or not; LaunchAtOnce sends no such report.
  ReportLaunch(error);
  if (manager == nullptr || manager->HiddenWindow() == nullptr) return;
  if (error == 0) {
    PostToManager(WM_STAGE_SUCCESS, 0, 0);
    return;
  }
  // Unlike LaunchAtOnce, a failed restart never falls back to the button: it always tells the user
  // and quits.
  g_stage_log.LogE("[StageCompleted::RestartGame()][no pManager or window&&tell user open]");
  TellUserAndQuit(framework::FormatBoundedUtf16(kMessageBoxUnits,
                                                "启动游戏失败，错误码%d；游戏安装路径：%s,请您自己到此目录启动游戏。",
                                                error, install_path)
                      .text,
                  error);
}

// Both callers check manager before calling, since it is used here without a check.
void StageCompleted::TellUserAndQuit(const std::string& text, int error) {
  // The failed launch is the run's outcome: it must not end with the success
  // code the install stage left.
  manager->SetExitCode(error);
  ShowProgramMessageBox(text, "error");
  manager->Quit();
}

}  // namespace app
