/*
 * Shows a modal popup menu as a window of stacked buttons named item0, item1 and so on.
 * TrackPopupMenu places it at the pointer, clamped to the screen, grabs the pointer and keyboard,
 * and runs a modal loop until kNcDestroyMessage sets done_. A click on an item posts that item's
 * command to the owner and closes the menu. Escape, or a press outside the menu, closes it without
 * a command.
 */
#include "kit/window/popup_menu.h"

#include <X11/Xlib.h>

#include <memory>

#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/paint_manager.h"
#include "kit/window/native_window.h"
#include "kit/window/window_wnd.h"
#include "kit/window/x11_display.h"

namespace kit {
namespace {

// Unscaled units; the window height is items × 26 + 4, where the 4 covers the 2-pixel inset at top
// and bottom, so 3 items give 82.
constexpr int kItemHeight = 26;
constexpr int kMenuWidth = 140;

class PopupMenuWindow : public CWindowWnd, public INotifyUI {
 public:
  // The items are copied, so the caller's vector does not need to outlive the menu.
  PopupMenuWindow(const std::vector<MenuItem>& items, WindowHandle owner) : items_(items), owner_(owner) {}

  bool done() const { return done_; }

  void Notify(Notification& n) override {
    if (n.type != "click") return;
    for (size_t i = 0; i < items_.size(); ++i) {
      // The index in the name matches the position BuildFace gave each button.
      if (n.sender->GetName() == "item" + std::to_string(i)) {
        // Posted rather than sent, so the owner handles the command from its queue, not during
        // this notification.
        platform::PostMessage(owner_, kCommandMessage, items_[i].command, 0);
        Close();
      }
    }
  }

 protected:
  std::string_view GetWindowClassName() const override { return "KitPopupMenu"; }
  bool IsPopup() const override { return true; }

  LResult HandleMessage(MessageId message, WParam wparam, LParam lparam) override {
    if (message == platform::kCreateMessage) {
      manager_.Init(GetHWND());
      manager_.AttachRoot(BuildFace());
      manager_.SetInitSize({kMenuWidth, kItemHeight * static_cast<int>(items_.size()) + 4});
      manager_.AddNotifier(this);
      return 0;
    }
    if (message == kKeyDownMessage && OnKey(static_cast<Key>(wparam))) return 0;
    if (message == kLButtonDownMessage) {
      // With the pointer grabbed, a press outside the menu dismisses it.
      const Size size = manager_.GetClientSize();
      if (!Rect{0, 0, size.cx, size.cy}.Contains({PointX(lparam), PointY(lparam)})) {
        Close();
        return 0;
      }
    }
    // done_ is set, but the message still reaches the manager and the base class.
    if (message == platform::kNcDestroyMessage) done_ = true;
    LResult result = 0;
    if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }

 private:
  // Escape closes the menu, the arrow keys move the focus from item to item
  // (round the ends); Return and Space on the focused item choose it, as on
  // any focused button.
  bool OnKey(Key key) {
    switch (key) {
      case Key::kEscape:
        Close();
        return true;
      case Key::kUp:
      case Key::kDown:
        // Down moves the focus forward and Up moves it back.
        manager_.MoveFocus(key == Key::kDown);
        return true;
      default:
        // Keys not handled here fall through to the manager, which is how Return and Space reach
        // the focused button.
        return false;
    }
  }

  std::unique_ptr<CControlUI> BuildFace() {
    auto root = std::make_unique<CVerticalLayoutUI>();
    root->SetBkColor(0xFFFFFFFF);
    root->SetBorderColor(0xFF9A9A9A);
    root->SetBorderSize(1);
    root->SetInset({2, 2, 2, 2});
    for (size_t i = 0; i < items_.size(); ++i) {
      auto item = std::make_unique<CButtonUI>();
      item->SetName("item" + std::to_string(i));
      item->SetText(items_[i].text);
      item->SetFixedHeight(kItemHeight);
      item->SetTextPadding({12, 0, 8, 0});
      item->SetAttribute("hotbkcolor", "#FFD5E4F7");
      root->Add(std::move(item));
    }
    return root;
  }

  std::vector<MenuItem> items_;
  WindowHandle owner_;
  bool done_ = false;
  CPaintManagerUI manager_;
};

}  // namespace

bool TrackPopupMenu(const std::vector<MenuItem>& items, WindowHandle owner) {
  X11Display* display = X11Display::Get();
  // With no display or no items, false is returned before any window is created.
  if (display == nullptr || items.empty()) return false;
  Window root_return, child_return;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  // Pointer position in root-window coordinates; the return value is ignored, so x and y stay 0 if
  // the query fails.
  XQueryPointer(display->display(), display->root(), &root_return, &child_return, &x, &y, &wx, &wy, &mask);

  PopupMenuWindow menu(items, owner);
  const DpiScaler dpi(SystemScale());
  if (menu.Create(owner, "menu", 0, 0, 0, 0, kMenuWidth, kItemHeight * static_cast<int>(items.size()) + 4) ==
      nullptr) {
    return false;
  }
  // Keep the whole menu on the screen.
  const Rect size = menu.GetWindowRect();
  const Size screen = menu.GetNativeWindow()->ScreenSize();
  // With a 1920-pixel screen and a 140-pixel menu, a pointer at x = 1900 gives min(1900, 1780) =
  // 1780; the max with 0 keeps a menu wider than the screen at its left edge.
  const int left = std::max(0, std::min(x, screen.cx - size.width()));
  const int top = std::max(0, std::min(y, screen.cy - size.height()));
  menu.MoveWindow({left, top, left + size.width(), top + size.height()});
  // Shown without activation; the menu gets key input from the keyboard grab below.
  menu.ShowWindow(true, false);
  // The map request must reach the server before the grab, because a pointer grab fails on a
  // window that is not viewable.
  XSync(display->display(), False);
  if (!menu.GetNativeWindow()->GrabPointer()) return false;
  // Without the keyboard (another program holds it) the menu still takes the pointer.
  const bool keyboard = menu.GetNativeWindow()->GrabKeyboard();

  // Runs until kNcDestroyMessage marks the menu done; the loop's result is not checked.
  RunModalLoop([&menu] { return menu.done(); });
  // Only the keyboard grab that succeeded is released.
  if (keyboard) XUngrabKeyboard(display->display(), CurrentTime);
  XUngrabPointer(display->display(), CurrentTime);
  XFlush(display->display());
  // True whether or not an item was chosen.
  return true;
}

}  // namespace kit
