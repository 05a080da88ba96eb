#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "kit/graphics/geometry.h"
#include "kit/window/native_window.h"
#include "kit/window/window_messages.h"
#include "kit/window/x11_display.h"

namespace kit {

// A kit window on the X server: an undecorated top-level (or, for menus, an
// override-redirect popup) whose input becomes window messages sent to the
// window's procedure, and onto which the paint manager's image is copied.
class X11Window : public NativeWindow, public X11EventTarget {
 public:
  X11Window(X11Display& display, WindowHandle handle, const std::string& caption, const Rect& screen_rect, Kind kind);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  Window xid() const { return window_; }

  void SetCaption(const std::string& caption) override;
  void Show(bool activate) override;
  void Hide() override;
  void Minimize() override;
  void Restore() override;
  bool IsVisible() const override { return mapped_ || map_requested_; }
  bool IsMinimized() const override { return minimized_; }
  void Raise() override;
  void Move(const Rect& screen_rect) override;
  Rect ScreenRect() const override;
  Size ScreenSize() const override;
  void SetIcon(const IconImage& icon) override;
  void SetOwner(const NativeWindow& owner) override;
  void Present(cairo_surface_t* image, const Rect& rect) override;
  bool GrabPointer() override;
  bool GrabKeyboard() override;

  void OnXEvent(XEvent& event) override;

 private:
  void OnButtonPress(const XButtonEvent& event);
  void OnButtonRelease(const XButtonEvent& event);
  void OnMotion(const XMotionEvent& event);
  void OnKey(XKeyEvent& event);
  LResult Send(MessageId message, WParam wparam, LParam lparam);
  // The window's size as its minimum and maximum, so that no window manager
  // resizes or maximises it.
  void SetSizeHints(int x, int y);

  X11Display& display_;
  WindowHandle handle_;
  Window window_ = None;
  XIC input_context_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  Size size_;
  bool mapped_ = false;
  bool map_requested_ = false;
  bool minimized_ = false;
  bool focus_on_map_ = false;
  bool popup_ = false;
  bool dragging_ = false;
  Point drag_offset_;
  Time last_click_time_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kit
