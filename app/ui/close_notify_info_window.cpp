/*
 * Implements the close dialog. OnCreate loads the skin, registers for notifications and caches the
 * controls, and Notify routes clicks to hiding, minimising or OnSure. Every effect on the program
 * goes through the CloseNotifyActions pointer: an owned ManagerActions for the manager
 * constructor, otherwise one the caller supplies.
 */
#include "app/ui/close_notify_info_window.h"

#include <climits>

#include "app/run_at_startup.h"
#include "app/ui/caption_hit_test.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "kit/controls/button.h"

namespace app {

// The dialog's actions on the program's own manager and main window.
class CloseNotifyInfoWindow::ManagerActions : public CloseNotifyActions {
 public:
  explicit ManagerActions(WrenlyManager* manager) : manager_(manager) {}
  void ShowMainWindow() override {
    if (manager_ != nullptr && manager_->main_window_) manager_->main_window_->ShowAndActivate();
  }
  void SetRunAtStartup(bool remove) override { app::SetRunAtStartup(remove); }
  void Exit() override {
    if (manager_ != nullptr) manager_->OnUserExit();
  }
  void SetSpeedLimit(int limit) override {
    if (manager_ != nullptr) manager_->SetSpeedLimit(limit);
  }

 private:
  WrenlyManager* manager_;
};

namespace {

bool IsSelected(const kit::CControlUI* control) {
  const auto* option = dynamic_cast<const kit::COptionUI*>(control);
  return option != nullptr && option->IsSelected();
}

}  // namespace

// Reads leading digits only and clamps at INT_MAX on each digit, so long digit strings cannot
// overflow. No leading digits, or zero, give 10; for example "25k" gives 25 and "abc" gives 10.
int CloseNotifySpeedLimit(const std::string& text) {
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return value == 0 ? 10 : static_cast<int>(value);
}

// With a null manager actions_ is null, so cancel and close only hide the dialog and Sure does
// nothing.
CloseNotifyInfoWindow::CloseNotifyInfoWindow(WrenlyManager* manager)
    : manager_actions_(manager != nullptr ? std::make_unique<ManagerActions>(manager) : nullptr),
      actions_(manager_actions_.get()) {}

// The dialog does not own these actions; the caller must keep them alive while the dialog can be
// clicked.
CloseNotifyInfoWindow::CloseNotifyInfoWindow(CloseNotifyActions* actions) : actions_(actions) {}

CloseNotifyInfoWindow::~CloseNotifyInfoWindow() {
  paint_manager_.RemoveNotifier(this);
}

kit::LResult CloseNotifyInfoWindow::OnCreate() {
  // Controls are looked up only after the skin has been loaded into the paint manager.
  paint_manager_.Init(GetHWND());
  paint_manager_.LoadSkin(kSkinFile);
  paint_manager_.AddNotifier(this);
  paint_manager_.SetDialogButtons("ButtonUISure", "ButtonUICancel");  // Return and Escape
  FindControls();
  return 0;
}

void CloseNotifyInfoWindow::FindControls() {
  button_sure_ = paint_manager_.FindControl("ButtonUISure");
  button_cancel_ = paint_manager_.FindControl("ButtonUICancel");
  edit_speed_ = paint_manager_.FindControl("EditUISpeed");
  option_speed_ = paint_manager_.FindControl("OptionUISpeed");
  option_exit_ = paint_manager_.FindControl("OptionUI1");
  option_on_launch_ = paint_manager_.FindControl("OptionUIOnLaunch");
  button_close_ = paint_manager_.FindControl("ButtonClose");
  button_min_ = paint_manager_.FindControl("ButtonMin");
}

kit::LResult CloseNotifyInfoWindow::HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) {
  switch (message) {
    case platform::kCreateMessage:
      return OnCreate();
    case platform::kDestroyMessage:
      return 0;
    case kit::kNcHitTestMessage:
      // Hit tests are answered here, before the paint manager sees them, so caption areas drag the
      // window.
      return IsCaptionPoint(lparam, GetHWND(), paint_manager_);
    default:
      break;
  }
  kit::LResult result = 0;
  if (paint_manager_.MessageHandler(message, wparam, lparam, result)) return result;
  return kit::CWindowWnd::HandleMessage(message, wparam, lparam);
}

void CloseNotifyInfoWindow::Notify(kit::Notification& notification) {
  if (notification.type != "click" || notification.sender == nullptr) return;
  kit::CControlUI* sender = notification.sender;
  if (sender == button_cancel_ || sender == button_close_) {
    ShowWindow(false);
    if (actions_ != nullptr) actions_->ShowMainWindow();
  } else if (sender == button_sure_) {
    OnSure();
  } else if (sender == button_min_) {
    SendMessage(kit::kSysCommandMessage, kit::kScMinimize);
  }
}

void CloseNotifyInfoWindow::OnSure() {
  if (actions_ == nullptr) return;
  // Run at startup follows the on-launch option only while options_active_ is set; otherwise false
  // is passed.
  actions_->SetRunAtStartup(options_active_ && IsSelected(option_on_launch_));
  bool exit = true;
  // Exiting is the default. The exit option decides only when options are active and it is
  // visible, so a visible but unselected option keeps the program running with a speed limit.
  if (options_active_ && option_exit_ != nullptr && option_exit_->IsVisible()) exit = IsSelected(option_exit_);
  if (exit) {
    ShowWindow(false);
    actions_->Exit();
    return;
  }
  actions_->SetSpeedLimit(CloseNotifySpeedLimit(GetSpeedText()));
  ShowWindow(false);
  actions_->ShowMainWindow();
}

std::string CloseNotifyInfoWindow::GetSpeedText() const {
  // The text is empty unless the speed option is selected, so the limit falls back to 10.
  if (options_active_ && IsSelected(option_speed_) && edit_speed_ != nullptr) return edit_speed_->GetText();
  return std::string();
}

}  // namespace app
