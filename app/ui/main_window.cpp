/*
 * Runs the downloader's main window: it creates the window, loads the skin, looks up its controls
 * by name and routes window messages, key presses and control notifications to handlers. Most
 * handlers read or change state on the owning manager, and stage actions reach the manager's
 * current stage only when its type matches the one asked for. InitUI, called after Create returns,
 * uses the control pointers that OnCreate's FindControls stored, and most uses check them for null
 * first. A silent run makes the kit headless, creates the window hidden, and skips showing it and
 * the tray icon. The speed-limit dialog and the exit-installation tips are overlays that click and
 * key handlers open and close.
 */
#include "app/ui/main_window.h"

#include <chrono>
#include <thread>

#include "app/command_line.h"
#include "app/services/cfg_mgr.h"
#include "app/services/repo_messages.h"
#include "app/services/report_messages.h"
#include "app/stage_base.h"
#include "app/stage_messages.h"
#include "app/stages/stage_completed.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/caption_hit_test.h"
#include "app/ui/login/login_messages.h"
#include "app/ui/speed_text_filter.h"
#include "app/ui/tips_messages.h"
#include "app/ui_language.h"
#include "app/wrenly_manager.h"
#include "framework/bus/comm_center.h"
#include "framework/path/path_helpers.h"
#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/event.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "kit/graphics/icon_file.h"
#include "kit/window/display.h"
#include "kit/window/window_messages.h"
#include "platform/open_address.h"

namespace app {

namespace {

constexpr char kCaption[] = "Orbweld Downloader";
constexpr char kSkinFile[] = "UISkinQuilldrop.xml";
constexpr int kWindowWidth = 462;
constexpr int kWindowHeight = 652;
constexpr uint32_t kStyleHidden = 0x86CA0000;
constexpr uint32_t kStyleShown = 0x96CA0000;
constexpr uint32_t kExStyleWindowEdge = 0x100;
constexpr kit::MessageId kCreateMessage = platform::kCreateMessage;
constexpr kit::MessageId kDestroyMessage = platform::kDestroyMessage;
constexpr kit::MessageId kCloseMessage = platform::kCloseMessage;
constexpr kit::WParam kCommandExit = 40003;
constexpr kit::WParam kCommandShow = 40004;
constexpr int kUiStateDownloading = 2;
constexpr int kUiStatePaused = 3;

// Returns null both when the skin has no control of that name and when the control found is not a
// T, so callers treat the two cases alike.
template <class T>
T* FindAs(const kit::CPaintManagerUI& manager, std::string_view name) {
  return dynamic_cast<T*>(manager.FindControl(name));
}

}  // namespace

// Sends one data-report request to the bus service; this window reports "launch_downloader" on
// create and "start_download" on the install click, each with empty extra content.
void ReportAction(const std::string& action, const std::string& ext_content) {
  auto report = std::make_shared<i_service_data_report>();
  report->action = action;
  report->ext_content = ext_content;
  framework::call_service(report);
}

// Bus handlers are subscribed at construction, before any window exists.
MainWindow::MainWindow(WrenlyManager* owner, ITrayHost& tray_host) : manager_(owner), tray_icon_(this, tray_host) {
  RegisterBusHandlers();
}

MainWindow::~MainWindow() { created_ = false; }

bool MainWindow::IsSilentRun() const { return IsSilentInstall(); }

// A non-zero error from the platform is only logged; the click that asked for the address has no
// other outcome.
void MainWindow::OpenAddress(const std::string& address) {
  const int error = platform::OpenAddressInBrowser(address);
  if (error != 0) logger_.LogE("[MainWindow]cannot open the address %s: error %d", address, error);
}

// Gives an empty string when the module directory cannot be read, which makes CreateMainWindow
// skip loading both the window icon and the tray images.
std::string MainWindow::IconFilePath() const {
  std::string module_dir;
  return framework::GetModuleDir(module_dir) ? framework::JoinPath(module_dir, "icon.ico") : std::string();
}

platform::WindowHandle MainWindow::GetHWND() const { return kit::CWindowWnd::GetHWND(); }

// A handle can outlive its window, so a non-null handle is also checked with the platform.
bool MainWindow::WindowExists() const {
  const platform::WindowHandle window = GetHWND();
  return window != nullptr && platform::IsWindow(window);
}

// True when the window exists and either the run is silent or the kit is not headless; a silent
// run sets headless itself in CreateMainWindow, so it is not judged by that flag.
bool MainWindow::IsUsable() const { return WindowExists() && (IsSilentRun() || !kit::IsHeadless()); }

bool MainWindow::CreateMainWindow() {
  const bool silent = IsSilentRun();
  if (silent) {
    logger_.LogT("[MainWindow::CreateMainWindow()]unvisible for silent install");
    // Nothing of a silent run reaches the display, not even a hidden window.
    kit::SetHeadless(true);
  }
  // On failure created_ stays false, so the show and hide calls do nothing and the caller gets
  // false.
  if (Create(nullptr, kCaption, silent ? kStyleHidden : kStyleShown, kExStyleWindowEdge, 0, 0, kWindowWidth,
             kWindowHeight) == nullptr) {
    logger_.LogE("[MainWindow::CreateMainWindow()]the window cannot be created");
    return false;
  }
  // Set before the icon and show steps, because ShowAndActivate does nothing while created_ is
  // false.
  created_ = true;
  const std::string icon_path = IconFilePath();
  if (!icon_path.empty()) {
    // A missing icon leaves the window without one; creation goes on.
    const auto icon = kit::LoadIconFile(icon_path, 48);
    // An icon that fails to load at size 48 is replaced by an empty image; the tray images are
    // loaded from the same file separately.
    SetIcon(icon ? *icon : kit::IconImage{});
    tray_images_ = kit::LoadIconImages(icon_path);
  }
  CenterWindow();
  if (!silent) {
    logger_.LogT("[MainWindow::CreateMainWindow()]show max for unsilent install");
    ShowAndActivate();
  }
  InitUI();
  // Only a visible run gets a tray icon.
  if (!silent) CreateTrayIcon();
  return true;
}

void MainWindow::Hide() {
  if (created_) ShowWindow(false, false);
}

// First parameter 1 marks the close as the manager's own, which HandleMessage lets through even
// during a download; nothing is posted once the window is gone.
void MainWindow::PostCloseMessage() {
  if (WindowExists()) platform::PostMessage(GetHWND(), kCloseMessage, 1, 0);
}

void MainWindow::ShowAndActivate() {
  if (!created_) return;
  ShowWindow(true, true);
  Activate();
}

// A skin that fails to load is only logged; FindControls then finds nothing and the control
// pointers stay null.
kit::LResult MainWindow::OnCreate() {
  paint_manager_.Init(kit::CWindowWnd::GetHWND());
  if (!paint_manager_.LoadSkin(kSkinFile)) {
    logger_.LogE("[MainWindow::OnCreate()]the skin %s cannot be loaded", kSkinFile);
  }
  // This object's Notify receives the skin's notifications only from here on, so clicks are
  // handled once the create message is done.
  paint_manager_.AddNotifier(this);
  FindControls();
  ReportAction("launch_downloader", "");
  return 0;
}

void MainWindow::OnDestroy() {
  // Views queued before the destroy message must not reach a dead window.
  created_ = false;
  tray_icon_.OnDestroy();
  // The manager is told of a user exit whenever the window is destroyed, whatever closed it.
  if (manager_ != nullptr) manager_->OnUserExit();
}

kit::LResult MainWindow::HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) {
  switch (message) {
    case kCreateMessage:
      return OnCreate();
    case kDestroyMessage:
      OnDestroy();
      return 0;
    case kCloseMessage:
      // The manager's own close (first parameter 1) ends the window at once;
      // one from the desktop may cost a download, so it is the close button's.
      if (wparam == 0 && manager_ != nullptr &&
          (manager_->state_ == kStageDownloadFile || manager_->state_ == kStageInstallGame)) {
        OnClickClose();
        return 0;
      }
      break;
    // Hit tests are answered by IsCaptionPoint alone and never reach the paint manager.
    case kit::kNcHitTestMessage:
      return IsCaptionPoint(lparam, kit::CWindowWnd::GetHWND(), paint_manager_);
    case kit::kCommandMessage:
      // Only the low 16 bits of the command parameter are compared: one id goes through the
      // manager's close path, the other shows and activates the window.
      if ((wparam & 0xFFFF) == kCommandExit) {
        if (manager_ != nullptr) manager_->OnClickClose();
        return 0;
      }
      if ((wparam & 0xFFFF) == kCommandShow) {
        ShowAndActivate();
        return 0;
      }
      break;
    case kit::kKeyDownMessage:
      // A key that OnKeyDown declines falls through to the paint manager.
      if (OnKeyDown(wparam)) return 0;
      break;
    default:
      break;
  }
  kit::LResult result = 0;
  // A close message skips the paint manager and goes straight to the base window's handling; every
  // other message the switch did not finish is offered to the paint manager first.
  if (message != kCloseMessage && paint_manager_.MessageHandler(message, wparam, lparam, result)) return result;
  return kit::CWindowWnd::HandleMessage(message, wparam, lparam);
}

// Return presses the open dialog's default button and Escape cancels it;
// everything else (Tab among them) is the paint manager's, and so is Return
// on a button of the open dialog that Tab gave the focus.
bool MainWindow::OnKeyDown(kit::WParam key) {
  const auto pressed = static_cast<kit::Key>(key);
  if (pressed != kit::Key::kReturn && pressed != kit::Key::kEscape) return false;
  const bool confirm = pressed == kit::Key::kReturn;
  // Example: with the speed dialog open and Tab's focus on its Cancel button, Return returns false
  // here and the paint manager presses Cancel rather than OK.
  if (confirm && (FocusedButtonIn(speed_dialog_) || FocusedButtonIn(exit_install_container_))) return false;
  if (speed_dialog_ != nullptr && speed_dialog_->IsVisible()) {
    // The speed dialog is checked first, so it takes the key when both dialogs are visible.
    OnClick(confirm ? static_cast<kit::CControlUI*>(speed_ok_) : speed_cancel_);
    return true;
  }
  if (exit_install_container_ != nullptr && exit_install_container_->IsVisible()) {
    // Stopping removes work, so Return keeps the safe choice: going on.
    OnClick(button_cancel_);
    return true;
  }
  return false;
}

bool MainWindow::FocusedButtonIn(const kit::CControlUI* dialog) const {
  if (dialog == nullptr || !dialog->IsVisible()) return false;
  // Walks from the focused control up its parents; reaching the dialog counts only if the focused
  // control itself is a button.
  for (const kit::CControlUI* control = paint_manager_.GetFocus(); control != nullptr; control = control->GetParent()) {
    if (control == dialog) return dynamic_cast<const kit::CButtonUI*>(paint_manager_.GetFocus()) != nullptr;
  }
  return false;
}

void MainWindow::RegisterBusHandlers() {
  // Log-in and log-out broadcasts are subscribed with handlers that do nothing; the repo handlers
  // act only on a non-null message.
  subscribe_typed<i_broadcast_login_success>([](std::shared_ptr<i_broadcast_login_success>) {});
  subscribe_typed<i_broadcast_logout_success>([](std::shared_ptr<i_broadcast_logout_success>) {});
  subscribe_typed<i_broadcast_repo_info_update>([this](std::shared_ptr<i_broadcast_repo_info_update> message) {
    if (message) OnRepoInfoUpdate(*message);
  });
  subscribe_typed<i_broadcast_version_info_respond>(
      [this](std::shared_ptr<i_broadcast_version_info_respond> message) {
        if (message) OnRepoInfoRes(*message);
      });
}

// Runs from OnCreate after the skin load; three entries are looked up without a cast, so a control
// of any type under those names is accepted.
void MainWindow::FindControls() {
  const auto& pm = paint_manager_;
  button_close_ = FindAs<kit::CButtonUI>(pm, "ButtonClose");
  button_min_ = FindAs<kit::CButtonUI>(pm, "ButtonMin");
  button_speed_ = FindAs<kit::CButtonUI>(pm, "ButtonSpeed");
  lec_login_btn_ = FindAs<kit::CButtonUI>(pm, "LECLoginBtn");
  lec_logout_btn_ = FindAs<kit::CButtonUI>(pm, "LECLogoutBtn");
  btn_install_ = FindAs<kit::CButtonUI>(pm, "btn_install");
  btn_start_game_ = FindAs<kit::CButtonUI>(pm, "btn_start_game");
  check_read_tx_ = FindAs<kit::COptionUI>(pm, "CheckReadTx");
  button_read_tx_ = FindAs<kit::CButtonUI>(pm, "ButtonUIReadTx");
  button_read_game_privacy_ = FindAs<kit::CButtonUI>(pm, "ButtonUIReadGamePrivacyTx");
  button_read_child_privacy_ = FindAs<kit::CButtonUI>(pm, "ButtonUIReadChildPrivacyTx");
  text_user_pro_error_ = FindAs<kit::CLabelUI>(pm, "TextUserProError");
  text_info_ = FindAs<kit::CLabelUI>(pm, "TextUIInfo");
  text_percent_ = FindAs<kit::CLabelUI>(pm, "TextUIPercent");
  text_speed_ = FindAs<kit::CLabelUI>(pm, "TextUISpeed");
  text_left_ = FindAs<kit::CLabelUI>(pm, "TextUILeft");
  text_install_fail_ = FindAs<kit::CTextUI>(pm, "TextUIInstallFail");
  button_restart_ = FindAs<kit::CButtonUI>(pm, "ButtonRestart");
  progress_ = FindAs<kit::CProgressUI>(pm, "ProgressUI1");
  button_pause_ = FindAs<kit::CButtonUI>(pm, "ButtonUIDLPause");
  button_start_ = FindAs<kit::CButtonUI>(pm, "ButtonUIDLStart");
  button_setting_ = FindAs<kit::CButtonUI>(pm, "ButtonUISetting");
  button_setting_back_ = FindAs<kit::CButtonUI>(pm, "ButtonUISettingBack");
  button_browse_ = FindAs<kit::CButtonUI>(pm, "ButtonBrowse");
  txt_install_path_ = FindAs<kit::CEditUI>(pm, "txt_install_path");
  text_error_info_ = FindAs<kit::CLabelUI>(pm, "TextErrorInfo");
  exit_install_container_ = pm.FindControl("ExitInstallContainer");
  button_sure_ = FindAs<kit::CButtonUI>(pm, "ButtonUISure");
  button_cancel_ = FindAs<kit::CButtonUI>(pm, "ButtonUICancel");
  btn_install_close_ = FindAs<kit::CButtonUI>(pm, "BtnInstallClose");
  speed_dialog_ = pm.FindControl("SetSpeedDlgCtn");
  speed_dialog_close_ = FindAs<kit::CButtonUI>(pm, "SSDlgClose");
  speed_no_limit_ = FindAs<kit::COptionUI>(pm, "SSDlgOptNoLimit");
  speed_limit_ = FindAs<kit::COptionUI>(pm, "SSDlgOptLimit");
  speed_edit_ = FindAs<kit::CEditUI>(pm, "SSDlgSpeedEdit");
  speed_ok_ = FindAs<kit::CButtonUI>(pm, "SSDlgOK");
  speed_cancel_ = FindAs<kit::CButtonUI>(pm, "SSDlgCancel");
  wnd_mask_ = pm.FindControl("wnd_mask");
  button_link_ = FindAs<kit::CButtonUI>(pm, "ButtonUILink");
  user_install_para_ = FindAs<kit::COptionUI>(pm, "UserInstallPara");
  game_at_run_ = FindAs<kit::COptionUI>(pm, "GameAtRun");
}

bool MainWindow::AgreementRequired() const {
  // A silent run has no one to tick the box: its agreement is taken as given.
  return manager_ != nullptr && manager_->need_read_tx_ && !IsSilentRun();
}

// With the agreement box and a manager, the bottom layout shows and the box starts ticked unless
// agreement is required, install enabled to match; a box without a manager is hidden and disabled;
// with no box, the bottom layout hides and install is enabled.
void MainWindow::InitUI() {
  if (check_read_tx_ != nullptr && manager_ != nullptr) {
    ShowBottomLayout(true);
    const bool tick = !AgreementRequired();
    check_read_tx_->Selected(tick, true);
    EnableInstallBtn(tick);
  } else if (check_read_tx_ != nullptr) {
    check_read_tx_->SetVisible(false);
    check_read_tx_->SetEnabled(false);
  } else {
    ShowBottomLayout(false);
    EnableInstallBtn(true);
  }
  if (button_link_ != nullptr) button_link_->SetVisible(manager_ != nullptr && !manager_->bg_link_.empty());
  // The speed button is only ever shown here, never hidden, so the skin's default holds when the
  // manager does not ask for it.
  if (button_speed_ != nullptr && manager_ != nullptr && manager_->set_speed_visible_) button_speed_->SetVisible(true);
  // The options start from the configuration, so taking them at the install
  // click keeps what was configured unless the player changed it.
  if (manager_ != nullptr && game_at_run_ != nullptr) game_at_run_->Selected(manager_->game_auto_run_, false);
  if (user_install_para_ != nullptr) user_install_para_->Selected(true, false);
  // The image name joins "cpright-", the resolved UI language and ".png"; when the skin has no
  // such image, the control keeps its own background.
  if (kit::CControlUI* cpright = Find("ctrl_cpright")) {
    const std::string image = "cpright-" + ResolveUiLanguage("") + ".png";
    if (paint_manager_.HasImage(image)) cpright->SetBkImage(image);
  }
}

// Null unless the manager's current stage has exactly this type; callers cast the result to the
// stage class for the type they asked for, relying on that match.
StageBase* MainWindow::CurrentStage(int type) const {
  if (manager_ == nullptr || manager_->current_stage_ == nullptr) return nullptr;
  return manager_->current_stage_->type == type ? manager_->current_stage_.get() : nullptr;
}

kit::CControlUI* MainWindow::Find(std::string_view name) const { return paint_manager_.FindControl(name); }

// Selection changes on the speed options act only when the sender becomes selected, so the
// deselection SetSpeedLimitMode makes on the other option triggers nothing further.
void MainWindow::Notify(kit::Notification& notification) {
  kit::CControlUI* sender = notification.sender;
  if (sender == nullptr) return;
  const std::string& type = notification.type;
  if (type == "click") {
    OnClick(sender);
  } else if (type == "selectchanged") {
    if (sender == check_read_tx_) {
      OnAgreementChanged();
    } else if (sender == speed_no_limit_ && speed_no_limit_->IsSelected()) {
      SetSpeedLimitMode(false);
    } else if (sender == speed_limit_ && speed_limit_->IsSelected()) {
      SetSpeedLimitMode(true);
    }
  } else if (type == "killfocus" || type == "textchanged") {
    // The install path edit reaches the folder stage on both focus loss and text change, and only
    // while that stage is current; the speed edit reacts only to text change.
    if (sender == txt_install_path_) {
      if (auto* stage = static_cast<StageSelectDir*>(CurrentStage(kStageSelectDir))) stage->OnPathEdited();
    } else if (type == "textchanged" && sender == speed_edit_) {
      OnSpeedTextChanged();
    }
  }
}

// Three exit buttons are matched by name first, then the sender is compared with the pointers
// FindControls stored; a null pointer never matches the non-null sender.
void MainWindow::OnClick(kit::CControlUI* sender) {
  if (sender == nullptr) return;
  const std::string& name = sender->GetName();
  if (name == "btn_exit_confirm") {
    if (manager_ != nullptr) {
      manager_->Quit();
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
  } else if (name == "btn_exit_cancel") {
    ShowExitInstallationTips(false);
  } else if (name == "btn_stop") {
    // btn_stop marks the install folder for removal before the tips ask for confirmation;
    // OnClickClose clears that mark again.
    if (manager_ != nullptr) manager_->remove_install_dir_ = true;
    ShowExitInstallationTips(true);
  } else if (sender == button_close_) {
    OnClickClose();
  } else if (sender == button_min_) {
    SendMessage(kit::kSysCommandMessage, kit::kScMinimize, 0);
  } else if (sender == button_speed_) {
    ShowSpeedDialog(true);
  } else if (sender == speed_dialog_close_ || sender == speed_cancel_) {
    ShowSpeedDialog(false);
  } else if (sender == speed_ok_) {
    OnSpeedDialogOk();
  } else if (sender == lec_login_btn_) {
    // Nothing logs in: the click is caught and has no action.
  } else if (sender == lec_logout_btn_) {
    OnClickLogout();
  } else if (sender == btn_install_) {
    ReportAction("start_download", "");
    OnClickInstall();
  } else if (sender == btn_start_game_) {
    OnClickStartGame();
  } else if (sender == button_setting_) {
    OnClickSetting();
  } else if (sender == button_setting_back_) {
    OnClickSettingBack();
  } else if (sender == button_restart_) {
    OnClickRestart();
  } else if (sender == button_pause_) {
    OnClickPause();
  } else if (sender == button_start_) {
    OnClickResume();
  } else if (sender == button_read_tx_) {
    // Each link opens only when its address is set; an empty address makes the click do nothing.
    if (manager_ != nullptr && !manager_->user_web_url_.empty()) OpenAddress(manager_->user_web_url_);
  } else if (sender == button_read_game_privacy_) {
    if (manager_ != nullptr && !manager_->game_web_url_.empty()) OpenAddress(manager_->game_web_url_);
  } else if (sender == button_read_child_privacy_) {
    if (manager_ != nullptr && !manager_->child_web_url_.empty()) OpenAddress(manager_->child_web_url_);
  } else if (sender == button_link_) {
    if (manager_ != nullptr && !manager_->bg_link_.empty()) OpenAddress(manager_->bg_link_);
  } else if (sender == button_cancel_ || sender == btn_install_close_) {
    logger_.LogT("[ExitTips] cancel");
    ShowExitInstallationTips(false);
  } else if (sender == button_sure_) {
    logger_.LogT("[ExitTips] stop the installation.");
    // Without a manager the tips stay open, since hiding them is inside the check.
    if (manager_ != nullptr) {
      manager_->OnUserExit();
      ShowExitInstallationTips(false);
    }
  } else if (sender == button_browse_) {
    if (auto* stage = static_cast<StageSelectDir*>(CurrentStage(kStageSelectDir))) stage->BrowseFolder(GetHWND());
  }
}

// Clears any removal mark btn_stop set, so a close started here does not carry that request to the
// manager.
void MainWindow::OnClickClose() {
  if (manager_ == nullptr) return;
  manager_->remove_install_dir_ = false;
  manager_->OnClickClose();
}

// The advanced settings open only while the folder stage is current, after that stage is told to
// show validity.
void MainWindow::OnClickSetting() {
  auto* stage = static_cast<StageSelectDir*>(CurrentStage(kStageSelectDir));
  if (stage == nullptr) return;
  stage->ShowValidity(true);
  OpenAdvanceSetting();
}

void MainWindow::OnClickSettingBack() {
  CloseAdvanceSetting();
  // Closing leaves no view of its own: the settings were opened from the
  // folder view, which comes back while the folder is still to be chosen.
  if (CurrentStage(kStageSelectDir) != nullptr) ShowInstallPathLayout(true);
}

// A missing current stage is logged as an error and ends the run; a current stage of any type but
// completed makes the click do nothing.
void MainWindow::OnClickStartGame() {
  if (manager_ == nullptr) return;
  if (manager_->current_stage_ == nullptr) {
    manager_->logger_.LogE("[WrenlyManager::OnClickStartGameBtn][CurrentStage null,now exit]");
    manager_->PostErrorQuit();
    return;
  }
  if (auto* stage = static_cast<StageCompleted*>(CurrentStage(kStageCompleted))) stage->RestartGame();
}

// The stop button is shown even without a manager; with one, repo info is requested again and the
// folder stage starts anew.
void MainWindow::OnClickRestart() {
  ShowStopBtn(true);
  if (manager_ == nullptr) return;
  manager_->logger_.LogT("[WrenlyManager]OnClickRestartBtn");
  if (manager_->cfg_mgr_ != nullptr) manager_->cfg_mgr_->RequestRepoInfo();
  manager_->StartSelectDir();
}

// Ignored unless a download stage is current with an engine and a positive session id; the stage's
// UI state is set after the engine call.
void MainWindow::OnClickPause() {
  auto* stage = static_cast<StageDownloadFile*>(CurrentStage(kStageDownloadFile));
  if (stage == nullptr || stage->engine == nullptr || stage->session_id <= 0) return;
  stage->engine->PauseSession(stage->session_id);
  stage->SetUiState(kUiStatePaused);
}

void MainWindow::OnClickResume() {
  auto* stage = static_cast<StageDownloadFile*>(CurrentStage(kStageDownloadFile));
  if (stage == nullptr || stage->engine == nullptr || stage->session_id <= 0) return;
  stage->engine->ResumeSession(stage->session_id);
  stage->SetUiState(kUiStateDownloading);
}

void MainWindow::OnClickLogout() {
  framework::call_service(std::make_shared<i_service_show_logout_tips>());
}

// Acts only when agreement is required and the box exists. Unticking shows the error and disables
// install.
void MainWindow::OnAgreementChanged() {
  if (!AgreementRequired() || check_read_tx_ == nullptr) return;
  if (check_read_tx_->IsSelected()) {
    if (text_user_pro_error_ != nullptr) text_user_pro_error_->SetVisible(false);
    // Ticking re-enables install only once the disk state has been shown, so from here the button
    // cannot turn on ahead of that.
    if (disk_state_shown_) EnableInstallBtn(true);
  } else {
    if (text_user_pro_error_ != nullptr) text_user_pro_error_->SetVisible(true);
    EnableInstallBtn(false);
  }
}

// CheckKeyFile runs first, so when it fails the agreement box is not checked, its error is not
// shown and no option is applied.
void MainWindow::OnClickInstall() {
  if (CheckKeyFile() && ApplyInstallOptions()) {
    if (manager_ != nullptr) manager_->ConfirmSelectDir();
    return;
  }
  // Nobody can tick the agreement or try again without a window: waiting
  // would be for ever.
  if (manager_ != nullptr && !IsUsable()) {
    // Example: a non-silent run in a headless kit, with the install refused, ends the run with a
    // log ending "[agreement required]" or "[agreement not required]".
    manager_->EndRunNobodyCanAnswer("[MainWindow::OnClickInstall]install refused, no one can answer[agreement " +
                                    std::string(AgreementRequired() ? "required" : "not required") + "]");
  }
}

// Refuses only when the box exists, is unticked and agreement is required. Otherwise the error
// hides and the choices go to the manager: the parameters option ticked reloads the user
// parameters, unticked clears them.
bool MainWindow::ApplyInstallOptions() {
  if (check_read_tx_ != nullptr && !check_read_tx_->IsSelected() && AgreementRequired()) {
    if (text_user_pro_error_ != nullptr) text_user_pro_error_->SetVisible(true);
    return false;
  }
  if (text_user_pro_error_ != nullptr) text_user_pro_error_->SetVisible(false);
  if (manager_ == nullptr) return true;
  if (game_at_run_ != nullptr) manager_->game_auto_run_ = game_at_run_->IsSelected();
  if (user_install_para_ != nullptr) {
    if (user_install_para_->IsSelected()) {
      manager_->LoadUserInstallPara();
    } else {
      manager_->user_install_para_.clear();
    }
  }
  return true;
}

// ---- speed-limit dialog ----

void MainWindow::ShowSpeedDialog(bool show) {
  // Loading comes before the visibility check, so opening an already open dialog still resets its
  // fields from the manager.
  if (show) LoadSpeedDialog();
  // The overlay is toggled only on a real change of visibility, which keeps it in step with the
  // dialog.
  if (speed_dialog_ != nullptr && speed_dialog_->IsVisible() != show) {
    speed_dialog_->SetVisible(show);
    ShowOverlay(show);
  }
}

void MainWindow::LoadSpeedDialog() {
  // A stored limit of 0 or less means no limit, and the edit then shows 4096 as a starting value;
  // a stored 512 selects limit mode and shows "512".
  const int limit = manager_ != nullptr ? manager_->speed_limit_ : 0;
  SetSpeedLimitMode(limit > 0);
  if (speed_edit_ != nullptr) speed_edit_->SetText(limit < 1 ? "4096" : std::to_string(limit));
}

void MainWindow::SetSpeedLimitMode(bool limit) {
  // Keeps the two options opposite, touching each only when it differs; the edit is usable only in
  // limit mode.
  if (speed_no_limit_ != nullptr && speed_no_limit_->IsSelected() == limit) speed_no_limit_->Selected(!limit, true);
  if (speed_limit_ != nullptr && speed_limit_->IsSelected() != limit) speed_limit_->Selected(limit, true);
  if (speed_edit_ != nullptr) speed_edit_->SetEnabled(limit);
}

// Gives 0 for no limit and the converted edit text in limit mode; with neither option selected or
// an empty edit it returns false, and OK keeps the stored limit.
bool MainWindow::ReadSpeedLimit(int32_t& limit) {
  if (speed_no_limit_ != nullptr && speed_no_limit_->IsSelected()) {
    limit = 0;
    return true;
  }
  if (speed_limit_ != nullptr && speed_limit_->IsSelected() && speed_edit_ != nullptr &&
      !speed_edit_->GetText().empty()) {
    limit = SpeedTextValue(speed_edit_->GetText());
    return true;
  }
  return false;
}

void MainWindow::OnSpeedDialogOk() {
  int32_t limit = 0;
  if (ReadSpeedLimit(limit) && manager_ != nullptr) {
    // Stored on the manager before being applied, so the next opening of the dialog shows it.
    manager_->speed_limit_ = limit;
    manager_->SetSpeedLimit(limit);
  }
  ShowSpeedDialog(false);
}

void MainWindow::OnSpeedTextChanged() {
  // Text set by the program raises no "textchanged" here, so the filter is
  // run until the text is stable ("0012" becomes "12" in two passes).
  std::string text = speed_edit_->GetText();
  bool changed = false;
  // Each pass clears filtered first; the loop stops when FilterSpeedText reports no change or
  // gives back the same text.
  for (std::string filtered; FilterSpeedText(text, filtered); filtered.clear()) {
    changed = true;
    if (filtered == text) break;
    text = filtered;
  }
  // The edit is written only when some pass changed the text.
  if (changed) speed_edit_->SetText(text);
}

}  // namespace app
