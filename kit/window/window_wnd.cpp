/*
 * Binds a message-layer window to a CWindowWnd object and to the native window that puts it on the
 * screen. Create passes the object as the create message's parameter, and WindowProcedure stores
 * it in the window's user data there; every later message is looked up through that data and goes
 * to the virtual HandleMessage. On the final destroy message the object is unbound and its native
 * window is released before OnFinalMessage. Most other methods forward to the native window, do
 * nothing while there is none, and keep the paint manager's client size in step with the window's
 * size. RunModalLoop pumps messages until a predicate holds.
 */
#include "kit/window/window_wnd.h"

#include "kit/graphics/icon_file.h"
#include "kit/paint_manager.h"
#include "kit/window/layout_report.h"
#include "kit/window/native_window.h"
#include "kit/window/x11_display.h"  // SystemScale

namespace kit {

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  if (handle_ != nullptr && platform::IsWindow(handle_)) {
    // The object goes first: the destroy messages must not reach it.
    platform::SetWindowUserData(handle_, 0);
    platform::DestroyWindow(handle_);
  }
}

// Null for a handle with no bound object: before the create message, after the final message, or
// once the destructor has run.
CWindowWnd* CWindowWnd::FromHandle(WindowHandle handle) {
  return reinterpret_cast<CWindowWnd*>(platform::GetWindowUserData(handle));
}

// The fields are set before CreateWindow because the create message is handled inside it. The
// native window comes after it, so that InitialRect can use the paint manager the subclass bound
// there.
WindowHandle CWindowWnd::Create(WindowHandle parent, std::string_view caption, uint32_t style, uint32_t, int x,
                                int y, int cx, int cy) {
  const std::string class_name(GetWindowClassName());
  platform::RegisterWindowClass(class_name, &CWindowWnd::WindowProcedure);  // fails harmlessly once registered
  parent_ = parent;
  style_ = style;
  caption_ = caption;
  // `this` travels as the create message's lparam, and WindowProcedure binds it.
  const WindowHandle handle = platform::CreateWindow(class_name, caption, reinterpret_cast<LParam>(this));
  if (handle == nullptr) return nullptr;
  const Rect rect = InitialRect(x, y, cx, cy);
  native_ = CreateNativeWindow(handle, caption_, rect,
                               IsPopup() ? NativeWindow::Kind::kPopup : NativeWindow::Kind::kTopLevel);
  // Called again because native_ did not exist when parent_ was first set, so the owner could not
  // be applied then.
  SetParent(parent);
  if (paint_manager_ != nullptr) paint_manager_->SetClientSize({rect.width(), rect.height()});
  if (style & kStyleVisible) ShowWindow(true, true);
  return handle;
}

// If either cx or cy is 0 or less, the whole size comes from the paint manager's client size, and
// any side still 0 or less becomes 300 or 200 units. For example, Create(parent, caption, style,
// 0) with a manager whose client size is 0 x 0 gets a 300 x 200 unit window at 0, 0, each value
// passed through the same DpiScaler.
Rect CWindowWnd::InitialRect(int x, int y, int cx, int cy) const {
  const int scale = paint_manager_ != nullptr ? paint_manager_->GetDPIObj().scale() : SystemScale();
  const DpiScaler dpi(scale);
  Size size{dpi.Scale(cx), dpi.Scale(cy)};
  if ((cx <= 0 || cy <= 0) && paint_manager_ != nullptr) size = paint_manager_->GetClientSize();
  if (size.cx <= 0) size.cx = dpi.Scale(300);
  if (size.cy <= 0) size.cy = dpi.Scale(200);
  const int left = dpi.Scale(x), top = dpi.Scale(y);
  return {left, top, left + size.cx, top + size.cy};
}

LResult CWindowWnd::WindowProcedure(WindowHandle handle, MessageId message, WParam wparam, LParam lparam) {
  if (message == platform::kCreateMessage) {
    auto* window = reinterpret_cast<CWindowWnd*>(lparam);
    window->handle_ = handle;
    platform::SetWindowUserData(handle, lparam);
  }
  // Also for a window whose object went first (its destructor).
  if (message == platform::kNcDestroyMessage) ForgetLayout(handle);
  CWindowWnd* window = FromHandle(handle);
  if (window == nullptr) return platform::DefaultWindowProcedure(handle, message, wparam, lparam);
  // The handler runs while the object is still bound. Then the binding, native window and handle
  // are dropped, so that OnFinalMessage can delete the object without anything touching it
  // afterwards.
  if (message == platform::kNcDestroyMessage) {
    const LResult result = window->HandleMessage(message, wparam, lparam);
    platform::SetWindowUserData(handle, 0);
    window->native_.reset();
    window->handle_ = nullptr;
    window->OnFinalMessage(handle);  // last: may delete the object
    return result;
  }
  return window->HandleMessage(message, wparam, lparam);
}

LResult CWindowWnd::HandleMessage(MessageId message, WParam wparam, LParam lparam) {
  // Minimise and restore are carried out through the native window, and the command counts as
  // handled with result 0.
  if (message == kSysCommandMessage) {
    if (wparam == kScMinimize) Minimize();
    else if (wparam == kScRestore) Restore();
    return 0;
  }
  return platform::DefaultWindowProcedure(handle_, message, wparam, lparam);
}

void CWindowWnd::OnFinalMessage(WindowHandle) {}

void CWindowWnd::ShowWindow(bool show, bool activate) {
  if (native_ == nullptr) return;
  // The style bit is kept in step, so that GetStyle reports the visibility last asked for.
  if (show) style_ |= kStyleVisible; else style_ &= ~kStyleVisible;
  show ? native_->Show(activate) : native_->Hide();
  // Its image is kept painted while the window is hidden: shown again, the
  // window needs it presented, not painted anew.
  if (show && paint_manager_ != nullptr) paint_manager_->RequestPaint();
}

// This asks the native window, not the style bit, so a window the server has not yet mapped or has
// unmapped reads as hidden.
bool CWindowWnd::IsVisible() const { return native_ != nullptr && native_->IsVisible(); }

void CWindowWnd::Minimize() {
  if (native_ != nullptr) native_->Minimize();
}

void CWindowWnd::Restore() {
  if (native_ != nullptr) native_->Restore();
}

bool CWindowWnd::IsMinimized() const { return native_ != nullptr && native_->IsMinimized(); }

void CWindowWnd::Activate() {
  if (native_ == nullptr) return;
  ShowWindow(true, true);
  native_->Raise();
}

void CWindowWnd::CenterWindow() {
  if (native_ == nullptr) return;
  const Rect rect = GetWindowRect();
  const Size area = native_->ScreenSize();
  // With an owner whose object is bound, the window is centred over the owner's rectangle, not
  // clamped to the screen. The zero width and height tell MoveWindow to keep the current size.
  if (CWindowWnd* owner = parent_ != nullptr ? FromHandle(parent_) : nullptr) {
    const Rect around = owner->GetWindowRect();
    MoveWindow({around.left + (around.width() - rect.width()) / 2, around.top + (around.height() - rect.height()) / 2,
                0, 0});
    return;
  }
  // For example, a 400 x 300 window on a 1920 x 1080 screen goes to 760, 390. A window larger than
  // the screen is clamped to 0 so that its top left stays on screen.
  const int left = std::max(0, (area.cx - rect.width()) / 2);
  const int top = std::max(0, (area.cy - rect.height()) / 2);
  MoveWindow({left, top, left + rect.width(), top + rect.height()});
}

// Posted, not sent: the close runs after the current handler returns.
void CWindowWnd::Close() { PostMessage(platform::kCloseMessage); }

LResult CWindowWnd::SendMessage(MessageId message, WParam wparam, LParam lparam) {
  return platform::SendMessage(handle_, message, wparam, lparam);
}

bool CWindowWnd::PostMessage(MessageId message, WParam wparam, LParam lparam) {
  return platform::PostMessage(handle_, message, wparam, lparam);
}

Rect CWindowWnd::GetWindowRect() const { return native_ != nullptr ? native_->ScreenRect() : Rect{}; }

void CWindowWnd::MoveWindow(const Rect& screen_rect) {
  if (native_ == nullptr) return;
  Rect rect = screen_rect;
  const Rect current = GetWindowRect();
  // A width or height of 0 or less keeps the current size at the new left and top.
  if (rect.width() <= 0 || rect.height() <= 0) {
    rect.right = rect.left + current.width();
    rect.bottom = rect.top + current.height();
  }
  native_->Move(rect);
  // The paint manager is told only when the size really changes; a plain move leaves it alone.
  if ((rect.width() != current.width() || rect.height() != current.height()) && paint_manager_ != nullptr) {
    paint_manager_->SetClientSize({rect.width(), rect.height()});
  }
}

void CWindowWnd::SetParent(WindowHandle parent) {
  parent_ = parent;
  CWindowWnd* owner = parent != nullptr ? FromHandle(parent) : nullptr;
  // The owner is applied only when the parent has a bound object with a native window; otherwise
  // only parent_ changes.
  if (native_ != nullptr && owner != nullptr && owner->native_ != nullptr) native_->SetOwner(*owner->native_);
}

void CWindowWnd::SetCaption(std::string_view caption) {
  caption_ = caption;
  if (native_ != nullptr) native_->SetCaption(caption_);
}

void CWindowWnd::SetIcon(const IconImage& icon) {
  if (native_ != nullptr) native_->SetIcon(icon);
}

// `done` is tested before each message, so a predicate already true returns true without taking
// any message.
bool RunModalLoop(const std::function<bool()>& done) {
  platform::Message message;
  while (!done()) {
    // GetMessage returns 0 for a quit request. Its code is in wparam and is posted again, so that
    // the loop outside also ends.
    if (platform::GetMessage(message) == 0) {
      platform::PostQuitMessage(static_cast<int>(message.wparam));
      return false;
    }
    platform::DispatchMessage(message);
  }
  return true;
}

}  // namespace kit
