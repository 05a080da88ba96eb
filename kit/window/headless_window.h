#pragma once

#include "kit/window/native_window.h"

namespace kit {

// A kit window without a display: it is shown, minimised and moved only in
// its own state, so that the program behaves as with a display (the paint
// manager still paints its image). It receives no input but the messages
// sent to its window.
class HeadlessWindow : public NativeWindow {
 public:
  explicit HeadlessWindow(const Rect& screen_rect) : rect_(screen_rect) {}

  void SetCaption(const std::string&) override {}
  void Show(bool activate) override;
  void Hide() override { visible_ = false; }
  void Minimize() override { minimized_ = true; }
  void Restore() override;
  bool IsVisible() const override { return visible_; }
  bool IsMinimized() const override { return minimized_; }
  void Raise() override {}
  void Move(const Rect& screen_rect) override { rect_ = screen_rect; }
  Rect ScreenRect() const override { return rect_; }
  Size ScreenSize() const override { return {}; }
  void SetIcon(const IconImage&) override {}
  void SetOwner(const NativeWindow&) override {}
  void Present(cairo_surface_t*, const Rect&) override {}
  bool GrabPointer() override { return false; }
  bool GrabKeyboard() override { return false; }

 private:
  Rect rect_;
  bool visible_ = false;
  bool minimized_ = false;
};

}  // namespace kit
