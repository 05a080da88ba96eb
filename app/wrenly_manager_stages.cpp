/*
 * Runs the downloader's stages in order: folder selection, download, installation, then
 * completion. Each stage is made by the factory and held in starting_stage_ while its Init and run
 * execute; its SetCurrent then moves it into current_stage_ through MakeCurrentStage. Stages
 * report back through window messages, which OnRecvWndMsg turns into OnStageSuceess or
 * OnStageFailed. OnStageSuceess reads what the next stage needs from the finished stage before
 * dropping it. Every way out goes through Quit, which stops a running download and may remove an
 * install folder this run created.
 */
#include <cstdio>
#include <filesystem>

#include "app/command_line.h"
#include "app/run_at_startup.h"
#include "app/services/launcher_registration.h"
#include "app/stage_base.h"
#include "app/stage_messages.h"
#include "app/stages/stage_completed.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_install_game.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/main_window.h"
#include "app/ui/tips_wnd.h"
#include "app/wrenly_manager.h"
#include "framework/text/format.h"
#include "platform/folder_tree_removal.h"

namespace app {

namespace {

// Id of the picture-rotation timer; timer messages carrying any other id are ignored.
constexpr platform::WParam kRotationTimerId = 2;
// Number of rotation ticks counted before the completion stage restarts the game. Ticks 1 to 8
// raise rotation_ticks_ from 0 to 8, so the ninth tick while rotating is the one that restarts.
constexpr int kRotationTicksBeforeRestart = 8;

}  // namespace

platform::LResult WrenlyManager::OnRecvWndMsg(platform::WindowHandle, platform::MessageId message,
                                              platform::WParam wparam, platform::LParam lparam) {
  switch (message) {
    case WM_STAGE_SUCCESS:
      OnStageSuceess();
      break;
    case WM_STAGE_FAILED:
      OnStageFailed(static_cast<int>(wparam), static_cast<int>(lparam));
      break;
    case WM_STAGE_RETRY:
      if (current_stage_ && current_stage_->type == kStageDownloadFile) {
        logger_.LogE("[WrenlyManager::OnDownloadFileRetry]");
        if (auto* download = dynamic_cast<StageDownloadFile*>(current_stage_.get())) {
          download->RetryDownload();
        }
      }
      break;
    case kExitRequestMessage:
      OnExitRequest(static_cast<int>(wparam));
      break;
    // Each tick while rotate_running_ advances the animation. Once the count is reached, only a
    // current completion stage gets RestartGame. Rotation is then switched off, so the restart
    // happens once per manager because rotation_ticks_ is never reset.
    case platform::kTimerMessage:
      if (wparam == kRotationTimerId) {
        logger_.LogT("[RunRotateAnimation] Run: %d", rotate_running_ ? 1 : 0);
        if (rotate_running_) {
          RunRotateAnimation();
          if (rotation_ticks_ < kRotationTicksBeforeRestart) {
            ++rotation_ticks_;
          } else if (current_stage_) {
            if (auto* completed = dynamic_cast<StageCompleted*>(current_stage_.get())) {
              completed->RestartGame();
            }
            rotate_running_ = false;
          } else {
            logger_.LogE("[CurrentStage change to StageCompleted failed]");
            PostErrorQuit();
          }
        }
      }
      break;
    default:
      break;
  }
  return 0;
}

void WrenlyManager::MakeCurrentStage(StageBase* stage) {
  if (stage == nullptr) return;
  // Ownership changes only for the stage StartStage is holding. A call for any other stage only
  // updates state_.
  if (starting_stage_.get() == stage) {
    // The old current stage is UnInit'ed before the move replaces, and so destroys, it.
    if (current_stage_ && current_stage_.get() != stage) {
      // A stage left current by a failure (the completion stage after a failed
      // launch) is released when the next one starts.
      current_stage_->UnInit();
    }
    current_stage_ = std::move(starting_stage_);
  }
  // state_ takes the stage type values that OnUserExit and OnClickClose switch on.
  state_ = stage->type;
}

// Returns false, and leaves any current stage untouched, when the factory returned null or Init
// failed.
bool WrenlyManager::StartStage(std::unique_ptr<StageBase> stage, const char* create_failed_line) {
  if (!stage) {
    logger_.LogE("%s", create_failed_line);
    PostErrorQuit();
    return false;
  }
  // The raw pointer is taken before the move, because the unique_ptr no longer refers to the stage
  // after it.
  StageBase* raw = stage.get();
  starting_stage_ = std::move(stage);
  if (!raw->Init()) {
    // A stage without its window would wait for ever for messages and timers
    // that window would have received: the run fails here instead.
    logger_.LogE("[WrenlyManager::StartStage][stage %d failed to initialise, now exit]", raw->type);
    raw->UnInit();
    starting_stage_.reset();
    state_ = kManagerStateFailed;
    SetExitCode(kErrorStageInitFailed);
    PostErrorQuit();
    return false;
  }
  // run is expected to call SetCurrent, which moves starting_stage_ into current_stage_.
  raw->run();
  return true;
}

void WrenlyManager::DropCurrentStage() {
  if (current_stage_) {
    current_stage_->UnInit();
    current_stage_.reset();
  }
}

// Puts the window in its folder-choice layout before the stage starts, so the stage begins with
// that layout already shown.
void WrenlyManager::StartSelectDir() {
  main_window_->SetMaskType(1);
  main_window_->ShowInstallPathLayout(true);
  main_window_->ShowSettingBtn(true);
  main_window_->ShowBottomLayout(true);
  main_window_->HideInstallingLayout();
  main_window_->ShowStartGameBtn(false, false);

  StartStage(factory_->CreateSelectDir(*this), "[WrenlyManager::StartSelectDir][create StageSelectDir failed]");
}

void WrenlyManager::ConfirmSelectDir() {
  // The call is ignored unless the folder stage is the current one, for example after a late click
  // once the download has started.
  if (!current_stage_ || current_stage_->type != kStageSelectDir) return;
  auto* select_dir = dynamic_cast<StageSelectDir*>(current_stage_.get());
  if (select_dir == nullptr) return;
  // Revalidate is called at confirmation time, so a folder that was valid when picked can still be
  // refused here.
  if (select_dir->Revalidate()) {
    main_window_->SwitchToInstalling();
    select_dir->DoSureDir();
    return;
  }
  select_dir->ShowValidity(false);
  if (IsSilentInstall() || !main_window_->IsUsable()) {
    // Nobody can choose another folder: waiting would be for ever.
    EndRunNobodyCanAnswer(framework::FormatText(
        "[WrenlyManager::ConfirmSelectDir]folder refused, no one can choose another[dir %s][msg %s]",
        select_dir->selected_path, select_dir->message));
  }
}

void WrenlyManager::EndRunNobodyCanAnswer(const std::string& log_line) {
  logger_.LogE("%s", log_line);
  // A silent run chose to have no window; a run without a display says why it ends.
  if (!IsSilentInstall()) std::fputs(NoDisplayMessage(log_line).c_str(), stderr);
  // This exit code is set even when the log line comes from another cause. A later SetExitCode
  // would replace it.
  SetExitCode(kErrorFolderRejected);
  Quit();
}

void WrenlyManager::RecordConfirmedInstallDir(const std::string& path, bool created) {
  // A created folder stays removable only if a handle to it opens and it lists no entries.
  if (created) {
    created_install_dir_ = path;
    created_install_folder_ = platform::FolderHandle::OpenItself(path);
    // Just made, it holds nothing: anything else is a folder put at its name.
    if (!created_install_folder_.valid() || !created_install_folder_.Names().empty()) {
      logger_.LogE("[WrenlyManager::RecordConfirmedInstallDir]the folder made is not the one there now, kept: %s",
                   path);
      created_install_dir_.clear();
      created_install_folder_ = platform::FolderHandle();
    }
  } else if (created_install_dir_ != path) {
    created_install_dir_.clear();
    created_install_folder_ = platform::FolderHandle();
  }
}

void WrenlyManager::OnStageSuceess() {
  if (!current_stage_) {
    logger_.LogE("[WrenlyManager::OnStageSuceess][CurrentStage null,now exit]");
    PostErrorQuit();
    return;
  }
  // Each case copies what it needs from the finished stage before DropCurrentStage destroys that
  // stage.
  switch (current_stage_->type) {
    case kStageSelectDir: {
      if (auto* select_dir = dynamic_cast<StageSelectDir*>(current_stage_.get())) {
        install_path_ = select_dir->install_path;
      }
      DropCurrentStage();
      main_window_->ShowInstallPathLayout(false);
      main_window_->ShowBottomLayout(false);
      main_window_->ShowSettingBtn(false);
      main_window_->ShowStartGameBtn(false, true);
      main_window_->ShowInstallingLayout();
      if (!independent_run_win_) {
        main_window_->ShowStartGameBtn(true, false);
      }
      pic_index_ = 0;
      animation_index_ = 0;
      // The download stage gets install_path_ as its download_dir. If the factory returned null,
      // StartStage logs and quits.
      std::unique_ptr<StageDownloadFile> stage = factory_->CreateDownloadFile(*this);
      if (stage) stage->download_dir = install_path_;
      StartStage(std::move(stage), "[WrenlyManager::OnStageSuceess][create downloadstage failed]");
      break;
    }
    case kStageDownloadFile: {
      // The run is set to start at login as soon as the download finishes, before installation
      // begins.
      SetRunAtStartup(true);
      if (auto* download = dynamic_cast<StageDownloadFile*>(current_stage_.get())) {
        launcher_path_ = download->GetLauncherPath();
      }
      DropCurrentStage();
      // The launcher is registered before the install stage may start it as
      // the installer, which reads the configuration written here.
      OnDownloadSuccess(*this);
      std::unique_ptr<StageInstallGame> stage = factory_->CreateInstallGame(*this);
      if (stage) {
        stage->launcher_path = launcher_path_;
        stage->install_path = install_path_;
        stage->user_install_para = user_install_para_;
      }
      StartStage(std::move(stage), "[WrenlyManager::OnStageSuceess][create StageInstallGame failed]");
      break;
    }
    case kStageInstallGame: {
      DropCurrentStage();
      // The install check runs only when need_check_install_ is set. Otherwise the run goes on to
      // the completion stage without it.
      if (need_check_install_ && !CheckInstall()) {
        logger_.LogE("[WrenlyManager::OnStageSuceess][install no checkinstall failed]");
        // The game is not where it should be: the run failed and must not end
        // with the success code.
        SetExitCode(kErrorInstallCheckFailed);
        PostErrorQuit();
        return;
      }
      std::unique_ptr<StageCompleted> stage = factory_->CreateCompleted(*this);
      if (stage) {
        stage->game_auto_run = game_auto_run_;
        stage->install_path = install_path_;
        stage->launcher_path = launcher_path_;
      }
      // Before the stage runs: a launch that fails inside its run stores its
      // own error, which must stand.
      if (stage) SetExitCode(0);
      // When the stage was not started, the layout is left as it was. StartStage has already
      // arranged the quit.
      if (!StartStage(std::move(stage), "[WrenlyManager::OnStageSuceess][create StageCompleted failed]")) return;
      if (independent_run_win_) {
        main_window_->HideInstallingLayout();
        main_window_->ShowStartGameBtn(true, true);
        main_window_->ShowSettingBtn(false);
        main_window_->ShowBottomLayout(false);
      }
      break;
    }
    // The completion stage reporting success is the only path that sets completed_. This makes
    // EndingSignal return 0 even if a signal arrived earlier.
    case kStageCompleted:
      DropCurrentStage();
      SetExitCode(0);
      completed_ = true;
      Quit();
      break;
    default:
      break;
  }
}

void WrenlyManager::OnStageFailed(int code, int step) {
  logger_.LogE("[WrenlyManager::OnStageFailed]wParam:%d, lParam:%d", code, step);
  // state_ becomes the failed value even when no stage is current.
  state_ = kManagerStateFailed;
  if (!current_stage_) {
    logger_.LogE("[WrenlyManager::OnStageFailed][CurrentStage null,now exit]");
    PostErrorQuit();
    return;
  }
  main_window_->ShowInstallFailLayout();
  logger_.LogE("[WrenlyManager::OnStageFailed]current stage:%d", current_stage_->type);
  switch (current_stage_->type) {
    case kStageDownloadFile:
      logger_.LogE("[WrenlyManager::OnStageFailed]on download FAIL");
      if (auto* download = dynamic_cast<StageDownloadFile*>(current_stage_.get())) {
        launcher_path_ = download->GetLauncherPath();
      }
      DropCurrentStage();
      SetExitCode(code);
      break;
    case kStageInstallGame:
      logger_.LogE("[WrenlyManager::OnStageFailed]on install FAIL");
      DropCurrentStage();
      SetExitCode(code);
      break;
    // The completion stage is kept current after a failure. MakeCurrentStage releases it when a
    // later stage starts, and the rotation timer can still restart the game through it.
    case kStageCompleted:
      logger_.LogE("[WrenlyManager::OnStageFailed]on start vexa FAIL");
      SetExitCode(code);
      break;
    // A failure from any other stage leaves exit_code_ unchanged.
    default:
      logger_.LogE("[WrenlyManager::OnStageFailed]on unknown FAIL");
      break;
  }
  if (IsSilentInstall()) {
    logger_.LogE("[WrenlyManager::OnStageFailed]exit for silent install");
    PostErrorQuit();
  } else if (main_window_->IsUsable()) {
    main_window_->ShowAndActivate();
  } else {
    // Nobody can see the failure or act on it without a window.
    logger_.LogE("[WrenlyManager::OnStageFailed]exit for no main window");
    PostErrorQuit();
  }
}

void WrenlyManager::OnUserExit() {
  logger_.LogT("[WrenlyManager::OnUserExit()]enter");
  // state_ holds the last stage type, or the failed value, which leaves start-at-login untouched.
  switch (state_) {
    case kStageSelectDir:
      logger_.LogT("[WrenlyManager::OnUserExit()]quit at selectdir");
      break;
    case kStageDownloadFile:
      logger_.LogT("[WrenlyManager::OnUserExit()]quit while download");
      break;
    case kStageInstallGame:
      logger_.LogT("[WrenlyManager::OnUserExit()]quit while install");
      SetRunAtStartup(true);
      break;
    case kStageCompleted:
      logger_.LogT("[WrenlyManager::OnUserExit()]quit at completed");
      SetRunAtStartup(true);
      break;
    default:
      break;
  }
  Quit();
}

void WrenlyManager::OnClickClose() {
  // Only closing during download or installation asks for confirmation, and only when
  // need_close_notify_ is set and the window exists. Closing in any other state quits without
  // changing start-at-login.
  if (state_ == kStageDownloadFile || state_ == kStageInstallGame) {
    if (need_close_notify_ && main_window_->WindowExists()) {
      main_window_->ShowExitInstallationTips(true);
    } else {
      OnUserExit();
    }
    return;
  }
  Quit();
}

void WrenlyManager::OnExitRequest(int signal_number) {
  logger_.LogT("[WrenlyManager::OnExitRequest]signal:%d, exit as from the tray menu", signal_number);
  // Only the first signal is kept. With SIGINT followed by SIGTERM, exit_signal_ stays 2.
  if (exit_signal_ == 0) exit_signal_ = signal_number;
  // As OnClickClose, but a request to end cannot wait for the exit
  // confirmation: the session is stopped now, in a run with a window too.
  if (state_ == kStageDownloadFile || state_ == kStageInstallGame) {
    OnUserExit();
    return;
  }
  Quit();
}

// For example, SIGTERM (15) during a download with no stored failure gives 15. If a failure had
// stored code 5 first, the result is 0.
int WrenlyManager::EndingSignal() const { return exit_code_ == 0 && !completed_ ? exit_signal_ : 0; }

// Only logs before quitting. The exit code stays whatever was set before the call.
void WrenlyManager::PostErrorQuit() {
  logger_.LogE("[WrenlyManager::PostErrorQuit()][PostErrorQuit]");
  Quit();
}

// Quit may run more than once per run. Each call posts its messages again, and RemoveInstallDir
// returns early after the first removal.
void WrenlyManager::Quit() {
  // The download is stopped, and the folder is possibly removed, only when the current stage is
  // the download stage.
  if (auto* download = dynamic_cast<StageDownloadFile*>(current_stage_.get())) {
    download->StopDownload();
    if (remove_install_dir_) {
      RemoveInstallDir();
    }
  }
  if (main_window_->WindowExists()) {
    main_window_->Hide();
  }
  main_window_->PostCloseMessage();
  if (tips_wnd_ && tips_wnd_->WindowExists()) {
    // The tips window is closed with wparam 1.
    platform::PostMessage(tips_wnd_->GetHWND(), platform::kCloseMessage, 1, 0);
  }
  platform::PostQuitMessage(0);
}

void WrenlyManager::RemoveInstallDir() {
  // If the folder stage confirmed a pre-existing folder, created_install_dir_ is empty, so it
  // never matches install_path_ here.
  if (install_path_.empty() || install_path_ != created_install_dir_) {
    // Only a folder that this run created may go; one the user had before
    // holds the user's own files.
    logger_.LogT("[WrenlyManager::RemoveInstallDir]kept, not created by this run: %s", install_path_);
    return;
  }
  if (!created_install_folder_.valid()) return;  // removed by an earlier quit of this run
  // Removal goes through the held handle. install_path_ is used for the log lines and, judging by
  // name_lost, for telling whether the name still leads to that folder.
  const platform::HeldFolderRemoval removal = platform::RemoveHeldFolderTree(created_install_folder_, install_path_);
  // The handle is released right after removal, so a second Quit returns at the validity check
  // above.
  created_install_folder_ = platform::FolderHandle();
  for (const platform::FolderRemovalFailure& failure : removal.failures) {
    logger_.LogE("[WrenlyManager::RemoveInstallDir]delete failed, folder:%s, path:%s, error:%d", install_path_,
                 failure.path, failure.error);
  }
  if (removal.name_lost) {
    logger_.LogE("[WrenlyManager::RemoveInstallDir]name kept, it no longer names the folder this run created: %s",
                 install_path_);
  }
}

void WrenlyManager::SetExitCode(int code) {
  logger_.LogT("[WrenlyManager]SetExitCode(%d)", code);
  // The last call wins. OnStageSuceess relies on this by setting 0 before the completion stage
  // runs, so that a failed launch's own code replaces it.
  exit_code_ = code;
}

}  // namespace app
