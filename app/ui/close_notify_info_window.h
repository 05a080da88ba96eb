#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"

namespace app {

class WrenlyManager;

// What the close dialog's buttons do to the rest of the program.
class CloseNotifyActions {
 public:
  virtual void ShowMainWindow() = 0;
  virtual void SetRunAtStartup(bool remove) = 0;
  virtual void Exit() = 0;
  virtual void SetSpeedLimit(int limit) = 0;

 protected:
  ~CloseNotifyActions() = default;
};

// The close dialog with options: exit, or keep downloading at a limited
// speed, and whether the program starts with the session. Nothing opens it
// yet: the options it reads are never offered (`options_active_` stays
// false), so its confirm button always writes the start-up entry and exits.
class CloseNotifyInfoWindow : public kit::CWindowWnd, public kit::INotifyUI {
 public:
  static constexpr const char* kSkinFile = "UISkinCloseInfo.xml";

  explicit CloseNotifyInfoWindow(WrenlyManager* manager);
  explicit CloseNotifyInfoWindow(CloseNotifyActions* actions);
  ~CloseNotifyInfoWindow() override;

  void Notify(kit::Notification& notification) override;
  kit::CPaintManagerUI& GetPaintManager() { return paint_manager_; }

 protected:
  std::string_view GetWindowClassName() const override { return "CloseNotifyInfoWindow"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override;

 private:
  class ManagerActions;

  kit::LResult OnCreate();
  void FindControls();
  void OnSure();
  void BackToMainWindow();
  std::string GetSpeedText() const;

  kit::CPaintManagerUI paint_manager_;
  kit::CControlUI* button_sure_ = nullptr;
  kit::CControlUI* button_cancel_ = nullptr;
  kit::CControlUI* edit_speed_ = nullptr;
  kit::CControlUI* option_speed_ = nullptr;
  kit::CControlUI* option_exit_ = nullptr;
  kit::CControlUI* option_on_launch_ = nullptr;
  kit::CControlUI* button_close_ = nullptr;
  kit::CControlUI* button_min_ = nullptr;
  bool options_active_ = false;
  std::unique_ptr<ManagerActions> manager_actions_;  // set by the manager constructor
  CloseNotifyActions* actions_ = nullptr;
};

// The speed limit the dialog's edit asks for: its leading decimal number, 10
// when it holds none or 0, at most INT_MAX.
int CloseNotifySpeedLimit(const std::string& text);

}  // namespace app
