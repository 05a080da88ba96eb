#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/tray_icon.h"
#include "framework/bus/control_base.h"
#include "framework/log/logger.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/window/popup_menu.h"
#include "kit/window/window_wnd.h"
#include "platform/message_queue.h"

namespace kit {
class CControlUI;
class CButtonUI;
class COptionUI;
class CLabelUI;
class CTextUI;
class CEditUI;
class CProgressUI;
}  // namespace kit

namespace app {

class WrenlyManager;
class StageBase;
struct i_broadcast_repo_info_update;
struct i_broadcast_version_info_respond;
struct i_broadcast_login_success;
struct i_broadcast_logout_success;

// The downloader's one skinned window, captioned "Orbweld Downloader", built
// from "UISkinQuilldrop.xml". Its view operations do nothing while the
// native window does not exist (before creation and after its destroy
// message), so the manager and the stages call them freely, also in a
// silent run, where the window exists but is never shown. Outside a silent
// run it keeps the downloader's icon in the notification area.
class MainWindow : public kit::CWindowWnd,
                   public kit::INotifyUI,
                   public framework::control_base,
                   public ITrayIconOwner {
 public:
  // `tray_host` is where the tray icon goes (a test's fake in tests).
  explicit MainWindow(WrenlyManager* owner, ITrayHost& tray_host = ITrayHost::Desktop());
  ~MainWindow() override;

  // Creates the native window, hidden in a silent run; false when it cannot.
  virtual bool CreateMainWindow();
  virtual platform::WindowHandle GetHWND() const;
  bool WindowExists() const;
  // Whether the window exists and can serve the run: on a display, or hidden
  // in a silent run (which needs none). False before creation and in a run
  // with a player that found no display: nobody will ever see or answer it.
  virtual bool IsUsable() const;
  bool IsCreated() const { return created_; }
  kit::CPaintManagerUI& PaintManager() { return paint_manager_; }

  virtual void Hide();
  // Posts the close message (first parameter 1) to the native window.
  virtual void PostCloseMessage();
  void ShowAndActivate() override;
  // The tray menu (show the window, exit) at the pointer; its command comes
  // back to this window.
  void ShowTrayMenu() override;
  const CMyTrayIcon& TrayIcon() const { return tray_icon_; }

  void Notify(kit::Notification& notification) override;

  // The install button: checks the key file and the agreement, takes the
  // options and confirms the chosen folder.
  virtual void OnClickInstall();
  bool ApplyInstallOptions();
  void OnClickResume();
  void OnClickLogout();

  // ---- speed-limit dialog ----
  void ShowSpeedDialog(bool show);
  void LoadSpeedDialog();
  void SetSpeedLimitMode(bool limit);
  bool ReadSpeedLimit(int32_t& limit);

  // ---- layouts and overlay ----
  virtual void SetMaskType(int type);
  void SetMaskImage(int type);
  void ShowOverlay(bool show);
  virtual void ShowInstallPathLayout(bool visible);
  virtual void ShowSettingBtn(bool visible);
  virtual void ShowBottomLayout(bool visible);
  virtual void ShowInstallingLayout();
  virtual void HideInstallingLayout();
  virtual void ShowStartGameBtn(bool visible, bool enabled);
  virtual void SwitchToInstalling();
  // The settings view (start with the session, the installer's parameters)
  // in place of the folder view, with its back button.
  void OpenAdvanceSetting();
  void CloseAdvanceSetting();
  virtual void ShowInstallFailLayout();
  virtual void ShowExitInstallationTips(bool visible);

  // ---- progress view of the download and the installation ----
  virtual void SetInfoText(const std::string& text);
  virtual void SetPercentText(const std::string& text);
  virtual void SetProgress(uint32_t percent);
  virtual void SetLeftTime(int32_t seconds);
  virtual void SetInstallFailText(const std::string& text);
  // Kilobytes per second; 0 hides the speed.
  virtual void SetSpeed(double speed);
  virtual void UpdateDownloadSize(double finished, double total);
  // The pause button shows while `show` and `running`, the resume button
  // while `show` and not `running`.
  virtual void ShowPauseStartBtns(bool show, bool running);
  virtual void ShowStopBtn(bool show);
  // Shows or hides the control `name` of the skin, when it has one.
  virtual void SetControlVisible(const std::string& name, bool visible);

  // ---- folder and disk-space panel ----
  virtual void SetInstallPath(const std::string& path);
  virtual std::string GetInstallPath() const;
  virtual void ShowDiskTips(bool is_error, const std::string& text);
  void SetDiskTipIcon(int kind);
  virtual void ShowDiskState(bool show);
  virtual void EnableInstallBtn(bool enable);
  // Sizes in gigabytes (2^30 bytes).
  virtual void UpdateDiskUsage(double total, double free, double need);
  // A folder refused before its drive was measured has no usage to show.
  virtual void HideDiskUsage();
  void OnRepoInfoUpdate(const i_broadcast_repo_info_update& message);
  void OnRepoInfoRes(const i_broadcast_version_info_respond& message);
  bool CheckKeyFile();

  int overlay_count() const;

 protected:
  std::string_view GetWindowClassName() const override { return "MainWindow"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override;
  void OnFinalMessage(kit::WindowHandle) override {}

  // Whether this is a silent run; a seam for tests.
  virtual bool IsSilentRun() const;
  // "icon.ico" beside the program, empty when its folder is unknown; a seam for tests.
  virtual std::string IconFilePath() const;
  // Opens a web address outside the program; a seam for tests.
  virtual void OpenAddress(const std::string& address);
  // The stage the manager runs now when it has `type`, else null.
  StageBase* CurrentStage(int type) const;

  WrenlyManager* manager_;

 private:
  kit::LResult OnCreate();
  void OnDestroy();
  void CreateTrayIcon();
  void RegisterBusHandlers();
  void FindControls();
  void InitUI();
  void OnClick(kit::CControlUI* sender);
  // The close button, and a close request from the desktop (Alt+F4) during
  // the download or the installation: the player is asked before anything
  // is lost, and the folder is kept.
  void OnClickClose();
  void OnClickSetting();
  void OnClickSettingBack();
  void OnAgreementChanged();
  void OnSpeedTextChanged();
  void OnSpeedDialogOk();
  void OnClickRestart();
  void OnClickPause();
  void OnClickStartGame();
  bool OnKeyDown(kit::WParam key);
  // Whether the focus is on a button inside `dialog` while it is shown.
  bool FocusedButtonIn(const kit::CControlUI* dialog) const;
  // The agreement must be ticked before installing (never in a silent run).
  bool AgreementRequired() const;
  kit::CControlUI* Find(std::string_view name) const;
  void SetVisible(std::string_view name, bool visible);
  void SetLabelText(std::string_view name, const std::string& text);

  kit::CPaintManagerUI paint_manager_;
  // After the paint manager, so that it goes first: the icon leaves the
  // notification area before the window's controls are freed.
  CMyTrayIcon tray_icon_;
  std::vector<kit::IconImage> tray_images_;  // every image of "icon.ico", for the tray
  framework::Logger logger_{"MainWindowLog"};
  bool created_ = false;
  bool disk_state_shown_ = false;
  bool m_bKeyFileCfgExists = true;
  // Dialogs open over the window; the dimming mask shows while any is.
  int overlay_count_ = 0;

  kit::CButtonUI* button_close_ = nullptr;
  kit::CButtonUI* button_min_ = nullptr;
  kit::CButtonUI* button_speed_ = nullptr;
  kit::CButtonUI* lec_login_btn_ = nullptr;
  kit::CButtonUI* lec_logout_btn_ = nullptr;
  kit::CButtonUI* btn_install_ = nullptr;
  kit::CButtonUI* btn_start_game_ = nullptr;
  kit::COptionUI* check_read_tx_ = nullptr;
  kit::CButtonUI* button_read_tx_ = nullptr;
  kit::CButtonUI* button_read_game_privacy_ = nullptr;
  kit::CButtonUI* button_read_child_privacy_ = nullptr;
  kit::CLabelUI* text_user_pro_error_ = nullptr;
  kit::CLabelUI* text_info_ = nullptr;
  kit::CLabelUI* text_percent_ = nullptr;
  kit::CLabelUI* text_speed_ = nullptr;
  kit::CLabelUI* text_left_ = nullptr;
  kit::CTextUI* text_install_fail_ = nullptr;
  kit::CButtonUI* button_restart_ = nullptr;
  kit::CProgressUI* progress_ = nullptr;
  kit::CButtonUI* button_pause_ = nullptr;
  kit::CButtonUI* button_start_ = nullptr;
  kit::CButtonUI* button_setting_ = nullptr;
  kit::CButtonUI* button_setting_back_ = nullptr;
  kit::CButtonUI* button_browse_ = nullptr;
  kit::CEditUI* txt_install_path_ = nullptr;
  kit::CLabelUI* text_error_info_ = nullptr;
  kit::CControlUI* exit_install_container_ = nullptr;
  kit::CButtonUI* button_sure_ = nullptr;
  kit::CButtonUI* button_cancel_ = nullptr;
  kit::CButtonUI* btn_install_close_ = nullptr;
  kit::CControlUI* speed_dialog_ = nullptr;
  kit::CButtonUI* speed_dialog_close_ = nullptr;
  kit::COptionUI* speed_no_limit_ = nullptr;
  kit::COptionUI* speed_limit_ = nullptr;
  kit::CEditUI* speed_edit_ = nullptr;
  kit::CButtonUI* speed_ok_ = nullptr;
  kit::CButtonUI* speed_cancel_ = nullptr;
  kit::CControlUI* wnd_mask_ = nullptr;
  kit::CButtonUI* button_link_ = nullptr;
  kit::COptionUI* user_install_para_ = nullptr;
  kit::COptionUI* game_at_run_ = nullptr;
};

// The tray menu's items in their order: show the window (40004), exit (40003).
const std::vector<kit::MenuItem>& TrayMenuItems();

// Sends one event report ("launch_downloader", "start_download") to the
// report service.
void ReportAction(const std::string& action, const std::string& ext_content);

}  // namespace app
