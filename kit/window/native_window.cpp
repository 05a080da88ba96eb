/*
 * Picks the back end: an X11Window when X11Display::Get returns a display, otherwise a
 * HeadlessWindow that keeps only its own state.
 */
#include "kit/window/native_window.h"

#include "kit/window/headless_window.h"
#include "kit/window/x11_display.h"
#include "kit/window/x11_window.h"

namespace kit {

std::unique_ptr<NativeWindow> CreateNativeWindow(WindowHandle handle, const std::string& caption,
                                                 const Rect& screen_rect, NativeWindow::Kind kind) {
  if (X11Display* display = X11Display::Get()) {
    return std::make_unique<X11Window>(*display, handle, caption, screen_rect, kind);
  }
  return std::make_unique<HeadlessWindow>(screen_rect);
}

}  // namespace kit
