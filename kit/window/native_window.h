#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "kit/graphics/geometry.h"
#include "kit/window/window_messages.h"
#include "kit/window/x11_display.h"

namespace kit {

struct IconImage;

// The X11 side of one kit window: an undecorated top-level (or, for menus,
// an override-redirect popup) whose input becomes window messages sent to
// the window's procedure, and onto which the paint manager's image is copied.
class NativeWindow : public X11EventTarget {
 public:
  enum class Kind { kTopLevel, kPopup };

  NativeWindow(X11Display& display, WindowHandle handle, const std::string& caption, const Rect& screen_rect, Kind kind);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  Window xid() const { return window_; }
  void SetCaption(const std::string& caption);
  void Show(bool activate);
  void Hide();
  void Minimize();
  void Restore();
  bool IsVisible() const { return mapped_ || map_requested_; }
  bool IsMinimized() const { return minimized_; }
  void Raise();
  void Move(const Rect& screen_rect);
  Rect ScreenRect() const;
  void SetIcon(const IconImage& icon);
  void SetTransientFor(Window owner);
  // Copies `rect` of the image (client device pixels) onto the window.
  void Present(cairo_surface_t* image, const Rect& rect);
  bool GrabPointer();

  void OnXEvent(XEvent& event) override;

 private:
  void OnButtonPress(const XButtonEvent& event);
  void OnButtonRelease(const XButtonEvent& event);
  void OnMotion(const XMotionEvent& event);
  void OnKey(XKeyEvent& event);
  LResult Send(MessageId message, WParam wparam, LParam lparam);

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
