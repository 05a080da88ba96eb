/*
 * Implements the tips overlay. Attach creates the window hidden over a host, or reparents an
 * existing one. The create message loads the skin, sets the scale and builds the warning panel
 * through the panel factory. Show sizes the overlay to the owner window, hides the other panels
 * and fills the warning panel from JSON. Paint-manager notifications go to every panel, and the
 * close button hides the overlay and tells each panel. Moving the visible overlay moves the owner
 * window to the same corner, so the two stay together.
 */
#include "app/ui/tips_wnd.h"

#include "app/ui/caption_hit_test.h"
#include "app/ui/warning_tips.h"
#include "framework/system/debug_settings.h"
#include "kit/graphics/dpi_scaler.h"
#include "kit/window/display.h"

namespace app {
namespace {

constexpr const char* kCaption = "TipsWnd";
// Popup with a caption box, created hidden (it is shown by Show only).
constexpr uint32_t kStyle = 0x86C80000;
constexpr uint32_t kExStyleWindowEdge = 0x100;

}  // namespace

// A positive debug dpi wins and is converted by the scaler. Zero or a negative value means unset,
// so (0, 150) gives 150.
int TipsWindowScale(int debug_dpi, int system_scale) {
  return debug_dpi > 0 ? kit::DpiScaler::ScaleForDpi(debug_dpi) : system_scale;
}

// Unhooks the window from its paint manager's notifiers before releasing the panels, whose shared
// pointers may be the last ones.
CTipsWnd::~CTipsWnd() {
  manager_ = nullptr;
  paint_manager_.RemoveNotifier(this);
  panels_.clear();
}

bool CTipsWnd::WindowExists() const {
  // Both checks are needed: the handle is null before creation, and a handle can outlive the
  // platform window it named.
  const platform::WindowHandle window = GetHWND();
  return window != nullptr && platform::IsWindow(window);
}

bool CTipsWnd::Attach(platform::WindowHandle host) {
  if (host == nullptr) return false;
  if (!WindowExists()) {
    // The window is created only once. Later calls reuse it and reparent it only when the host
    // changed.
    if (Create(host, kCaption, kStyle, kExStyleWindowEdge) == nullptr) return false;
  } else if (GetParent() != host) {
    SetParent(host);
  }
  // created_ is what lets Show run; the destroy message clears it again.
  created_ = true;
  owner_window_ = host;
  ShowWindow(false);
  return true;
}

void CTipsWnd::Show(bool visible, const std::string& json) {
  // Show does nothing before Attach or after the window was destroyed.
  if (!created_ || !WindowExists()) return;
  if (!visible) {
    CloseTips();
    return;
  }
  // The owner's style bits have no meaning in this window kit: only its place is taken.
  if (const kit::CWindowWnd* owner = kit::CWindowWnd::FromHandle(owner_window_)) {
    MoveWindow(owner->GetWindowRect());
  }
  // Every panel but the warning one is hidden, so at most that one is visible afterwards.
  for (auto& [id, panel] : panels_) {
    if (id != CWarningTips::kId) panel->Show(false, std::string());
  }
  // Without a warning panel (the factory made none) the overlay is still shown, just empty.
  if (const auto found = panels_.find(CWarningTips::kId); found != panels_.end()) {
    current_id_ = CWarningTips::kId;
    found->second->Show(true, json);
  }
  ShowWindow(true, true);
}

void CTipsWnd::CloseTips() { ShowWindow(false); }

// Runs on the create message, inside Create. The skin must be loaded before CreatePanels, because
// panels find their controls by name in Init. The notifier must be added so that clicks reach
// Notify and are forwarded to the panels.
kit::LResult CTipsWnd::OnCreate() {
  paint_manager_.Init(GetHWND());
  paint_manager_.LoadSkin(kSkinFile);
  paint_manager_.AddNotifier(this);
  paint_manager_.SetDPI(TipsWindowScale(framework::GetDebugDpi(), kit::SystemScale()));
  CreatePanels();
  return 0;
}

void CTipsWnd::CreatePanels() {
  close_button_ = paint_manager_.FindControl("TMCClose");
  // The close button is looked up on every create message, but an existing warning panel is kept
  // rather than built again.
  if (panels_.count(CWarningTips::kId) != 0) return;
  std::shared_ptr<ISubTipsWnd> panel = SubTipsWndFactory::Get().Create(CWarningTips::kId);
  if (!panel) return;
  // shared_from_this needs the window to be owned by a shared_ptr, as the manager's tips_wnd_ is.
  // The panel keeps only a weak reference to it.
  panel->Init(shared_from_this());
  panels_.emplace(CWarningTips::kId, std::move(panel));
}

kit::LResult CTipsWnd::HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) {
  switch (message) {
    case platform::kCreateMessage:
      return OnCreate();
    case platform::kDestroyMessage:
      created_ = false;
      break;
    case kit::kWindowPosChangingMessage:
      // The message is answered here, so neither the paint manager nor the default handling sees
      // it.
      if (lparam != 0) FollowWithOwner(*reinterpret_cast<const kit::WindowPos*>(lparam));
      return 0;
    case kit::kNcHitTestMessage:
      // The hit-test answer decides which points act as the caption, and dragging there moves the
      // overlay.
      return IsCaptionPoint(lparam, GetHWND(), paint_manager_);
    default:
      break;
  }
  kit::LResult result = 0;
  // Whatever the switch does not answer goes first to the paint manager, then to the base window.
  // The destroy message also continues here after clearing created_.
  if (paint_manager_.MessageHandler(message, wparam, lparam, result)) return result;
  return kit::CWindowWnd::HandleMessage(message, wparam, lparam);
}

// Dragging the overlay drags the main window under it.
void CTipsWnd::FollowWithOwner(const kit::WindowPos& pos) {
  if (!IsVisible()) return;
  // A position with the same corner as last time is skipped, so a change of size alone does not
  // move the owner again.
  if (pos.x == last_corner_.x && pos.y == last_corner_.y) return;
  last_corner_ = {pos.x, pos.y};
  kit::CWindowWnd* owner = kit::CWindowWnd::FromHandle(owner_window_);
  if (owner == nullptr) return;
  const kit::Rect rect = owner->GetWindowRect();
  // The owner keeps its size and takes the overlay's corner. For an 800 by 600 owner and a corner
  // at (100, 50), the owner goes to (100, 50, 900, 650).
  owner->MoveWindow({pos.x, pos.y, pos.x + rect.width(), pos.y + rect.height()});
}

void CTipsWnd::Notify(kit::Notification& notification) {
  // Only a click on the skin's close button closes the window. Every notification, that click
  // included, is still passed to the panels below.
  if (notification.type == "click" && notification.sender != nullptr && notification.sender == close_button_) {
    OnClose();
  }
  // Copies: a panel's handler may change the map through the window.
  const auto panels = panels_;
  for (const auto& [id, panel] : panels) panel->Notify(notification);
}

// The window is hidden before the panels hear of it, so a panel's handler sees it already closed.
void CTipsWnd::OnClose() {
  CloseTips();
  const auto panels = panels_;
  for (const auto& [id, panel] : panels) panel->OnTipsClosed();
}

}  // namespace app
