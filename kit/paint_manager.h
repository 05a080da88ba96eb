#pragma once

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/controls/control.h"
#include "kit/controls/event.h"
#include "kit/graphics/canvas.h"
#include "kit/graphics/dpi_scaler.h"
#include "kit/graphics/geometry.h"
#include "kit/graphics/image_store.h"
#include "kit/notify.h"
#include "kit/resources/resources.h"
#include "platform/message_queue.h"

namespace kit {

class NativeWindow;

// The heart of one skinned window: owns its control tree and the window
// attributes of its skin, lays the tree out at the window's DPI scale, turns
// pointer and keyboard input into control events and notifications, and
// paints what changed into an image the window shows (or a test saves).
// It needs no display: without a window it is the headless mode.
class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Binds the manager to its window (from the window's create message):
  // paint requests become paint messages to the window, the window takes
  // the manager's scale and size, and its image is shown on the display.
  void Init(platform::WindowHandle window);
  platform::WindowHandle GetPaintWindow() const { return window_; }
  // Handles the kit's paint, size, focus, pointer and keyboard messages of
  // its window; false, with `result` untouched, for every other message.
  bool MessageHandler(platform::MessageId message, platform::WParam wparam, platform::LParam lparam,
                      platform::LResult& result);
  // Runs the thread's message loop until the quit message; its exit code.
  static int MessageLoop();

  // Where skins and images come from; the process-wide location by default.
  void SetResources(const Resources* resources);
  const Resources& GetResources() const;

  // Builds the control tree from a window skin file and attaches it: the
  // window attributes and fonts of the file replace the current ones. False,
  // with nothing changed, when the file cannot be read or parsed.
  bool LoadSkin(std::string_view file_name);
  bool LoadSkinFromText(std::string_view xml);
  // Builds a control tree (for example a list item) from a skin file, bound
  // to this window but not yet in its tree; null when it cannot be built.
  std::unique_ptr<CControlUI> BuildControl(std::string_view file_name);
  void AttachRoot(std::unique_ptr<CControlUI> root);
  CControlUI* GetRoot() const { return root_.get(); }

  // Window attributes of the skin, in 96-DPI units; the caption rectangle is
  // kept exactly as written (it is compared with client coordinates as is).
  Size GetInitSize() const { return init_size_; }
  void SetInitSize(Size size) { init_size_ = size; }
  Rect GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const Rect& caption) { caption_ = caption; }
  Size GetMinInfo() const { return min_info_; }
  void SetMinInfo(Size size) { min_info_ = size; }
  Size GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(Size size) { round_corner_ = size; }

  // Fonts by id; an unknown id (and -1) gives the default font.
  void AddFont(int id, const FontSpec& font, bool is_default = false);
  const FontSpec& GetFont(int id) const;

  const DpiScaler& GetDPIObj() const { return dpi_; }
  // Sets the scale in percent (100 = 96 DPI) and lays the window out again.
  void SetDPI(int scale_percent);

  CControlUI* FindControl(std::string_view name) const;
  // The deepest visible control at a client point (device pixels).
  CControlUI* FindControl(Point point) const;
  void ForEachControl(const std::function<void(CControlUI&)>& visit) const;

  void AddNotifier(INotifyUI* receiver);
  void RemoveNotifier(INotifyUI* receiver);
  // False when a receiver destroyed this manager (its window object went
  // away): the caller must then touch neither the manager nor its controls.
  bool SendNotify(CControlUI* sender, std::string_view type, uintptr_t wparam = 0, intptr_t lparam = 0);

  // Input in client device pixels, as the window layer (or a test) sees it.
  // A disabled control takes none of it: it hears only that the pointer
  // left it or that it lost the focus, and it is never given the focus.
  void OnMouseMove(Point point);
  void OnMouseLeave();
  void OnButtonDown(Point point, unsigned modifiers = 0);
  void OnButtonUp(Point point);
  void OnKeyDown(Key key, unsigned modifiers = 0);
  void OnTextInput(const std::string& text);
  void OnWindowFocus(bool focused);
  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* control);
  // Tab and Shift+Tab: the focus goes to the next (or previous) tab stop in
  // skin order, round the end, among the controls the pointer could reach
  // now (visible, enabled, not under an overlay); the outline then shows
  // where it is, until the pointer gives the focus somewhere.
  void MoveFocus(bool forward);
  bool IsFocusShown(const CControlUI* control) const {
    return focus_visible_ && focus_ != nullptr && focus_ == control;
  }
  // True when a click at the middle of `control` would land on it.
  bool IsReachable(const CControlUI& control);
  // The buttons (by name) that Return and Escape press when the focused
  // control does not take the key itself: a dialog's default and cancel
  // buttons. Empty names (the default) press nothing.
  void SetDialogButtons(std::string default_button, std::string cancel_button);
  CControlUI* GetCapture() const { return capture_; }
  CControlUI* GetHot() const { return hot_; }

  // The client area in device pixels; the skin's size at the scale until set.
  void SetClientSize(Size size);
  Size GetClientSize() const;
  void Invalidate(const Rect& rect);
  void NeedUpdate();
  // A paint message without anything new to paint: the window is shown from
  // its image as it stands (a window shown again).
  void RequestPaint();
  // Called (at most once until the next Render) when something needs painting.
  void SetPaintRequest(std::function<void()> request) { paint_request_ = std::move(request); }
  // Lays out when needed and paints what changed; returns the rectangle
  // painted (empty when nothing was).
  Rect Render();
  // The image painted in: ARGB32, or on X11 the window's own format (RGB24
  // for the usual visual, whose alpha byte means nothing).
  cairo_surface_t* GetSurface() const { return surface_; }
  bool SaveSnapshot(const std::string& png_path);

  ImageStore& GetImages() { return images_; }
  // True when the image can be read from the skin location.
  bool HasImage(std::string_view name) { return images_.Get(name) != nullptr; }
  // A canvas for measuring text; nothing drawn on it is shown.
  Canvas MeasuringCanvas();

  // For the controls: forget a control that is hidden, removed or destroyed,
  // and keep a removed one alive until the event being handled is over.
  void ForgetControl(CControlUI* control);
  // For a control just hidden: forgotten, and what in it was under the
  // pointer or pressed hears the pointer leave, so that it is not hot or
  // pressed when it is shown again (the pointer has not left it as far as
  // the window can tell).
  void ControlHidden(CControlUI* control);
  void ReleaseLater(std::unique_ptr<CControlUI> control);
  // For a control just disabled or enabled again: a disabled one loses its
  // press, its hot look and the focus; one enabled under the pointer is hot.
  void EnabledChanged(CControlUI* control);

 private:
  class DispatchScope;
  bool HandleWindowMessage(platform::MessageId message, platform::WParam wparam, platform::LParam lparam,
                           platform::LResult& result);
  // Lays the tree out when something asked for it, so input meets the current layout.
  void EnsureLayout();
  // Where the window is shown; null without a window (or before its creation).
  NativeWindow* Native() const;
  // Over everything painted: the outline of the focused control, when Tab put it there.
  void PaintFocusOutline(Canvas& canvas);
  CControlUI* MouseTarget(Point point) const;
  // Hands an event to a control; the one place that keeps input from
  // disabled controls.
  void Deliver(CControlUI& control, const Event& event);
  void SetHot(CControlUI* control, Point point);
  void PressDialogButton(const std::string& name);
  void ReleaseRemoved();

  platform::WindowHandle window_ = nullptr;
  const Resources* resources_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::vector<std::unique_ptr<CControlUI>> removed_;
  std::vector<INotifyUI*> notifiers_;
  Size init_size_;
  Rect caption_;
  Size min_info_;
  Size round_corner_;
  std::map<int, FontSpec> fonts_;
  int default_font_ = -1;
  DpiScaler dpi_;
  ImageStore images_;
  CControlUI* focus_ = nullptr;
  bool focus_visible_ = false;
  std::string default_button_;
  std::string cancel_button_;
  CControlUI* capture_ = nullptr;
  CControlUI* hot_ = nullptr;
  Size client_size_;
  bool client_size_set_ = false;
  bool need_update_ = true;
  Rect dirty_;
  bool paint_requested_ = false;
  std::function<void()> paint_request_;
  cairo_surface_t* surface_ = nullptr;
  cairo_surface_t* measure_surface_ = nullptr;
  cairo_t* measure_cr_ = nullptr;
  int dispatch_depth_ = 0;
  bool destroying_ = false;
  // Cleared by the destructor; whoever calls out to a receiver keeps a copy
  // so that it can tell afterwards whether this manager still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kit
