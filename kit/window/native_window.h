#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "kit/graphics/geometry.h"
#include "kit/window/window_messages.h"

namespace kit {

struct IconImage;

// Where a kit window is shown: on the X server, or nowhere at all in the
// headless mode (no display, silent runs, tests), where it keeps only the
// state a shown window would have. CWindowWnd does every window operation
// through this, so it never asks which of the two it has; an operation that
// means nothing without a display does nothing in the headless one.
class NativeWindow {
 public:
  enum class Kind { kTopLevel, kPopup };

  virtual ~NativeWindow() = default;

  virtual void SetCaption(const std::string& caption) = 0;
  // Shows the window, with the keyboard focus when `activate`; a shown
  // window is no longer minimised.
  virtual void Show(bool activate) = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  // Shows a minimised window again, activated.
  virtual void Restore() = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsMinimized() const = 0;
  // Brings the window to the front and gives it the keyboard focus.
  virtual void Raise() = 0;
  // Screen rectangles in device pixels.
  virtual void Move(const Rect& screen_rect) = 0;
  virtual Rect ScreenRect() const = 0;
  // The size of the screen the window is on; empty without a screen.
  virtual Size ScreenSize() const = 0;
  // An empty icon removes the window's own one.
  virtual void SetIcon(const IconImage& icon) = 0;
  // Keeps the window above the window of its owner (dialogs, menus).
  virtual void SetOwner(const NativeWindow& owner) = 0;
  // Copies `rect` of the image (client device pixels) onto the window.
  virtual void Present(cairo_surface_t* image, const Rect& rect) = 0;
  // Sends all pointer input to this window (an open menu); false when it cannot.
  virtual bool GrabPointer() = 0;
  // Sends all key presses to this window (an open menu); false when it cannot.
  virtual bool GrabKeyboard() = 0;
};

// A new window of the kind the kit runs with: on the X display, or headless
// when there is none (or the headless mode is forced). Its input becomes
// messages to `handle`'s procedure.
std::unique_ptr<NativeWindow> CreateNativeWindow(WindowHandle handle, const std::string& caption,
                                                 const Rect& screen_rect, NativeWindow::Kind kind);

}  // namespace kit
