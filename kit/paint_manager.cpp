/*
 * Drives one skinned window: window messages arrive through MessageHandler and become pointer, key
 * and focus events for the control under the point or holding the focus, and receivers hear
 * notifications through SendNotify. Changes mark a dirty rectangle and request one paint; Render
 * lays the tree out if needed and repaints only that rectangle into a cairo back buffer. Input
 * handlers open a DispatchScope so removed controls outlive the event, and they check the shared
 * alive flag after each call out, since a receiver may destroy the manager.
 */
#include "kit/paint_manager.h"

#include <algorithm>

#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/skin/skin_builder.h"
#include "kit/window/layout_report.h"
#include "kit/window/native_window.h"
#include "kit/window/window_messages.h"
#include "kit/window/window_wnd.h"
#include "kit/window/x11_display.h"

namespace kit {

// Removed controls stay alive until the next frame is painted outside any
// event handling, so a receiver may remove the control whose notification it
// is handling, also when the sender goes on to notify for other controls.
// A receiver may also end the window, and the manager with it: after every
// call out, alive() tells whether anything of the manager may be touched.
class CPaintManagerUI::DispatchScope {
 public:
  // Keeps its own reference to the alive flag, so the flag is still readable after the manager is
  // gone; while the depth is above zero, Render keeps removed controls.
  explicit DispatchScope(CPaintManagerUI& manager) : manager_(manager), alive_(manager.alive_) {
    ++manager_.dispatch_depth_;
  }
  ~DispatchScope() {
    // Only while the manager exists: otherwise its counter is freed memory.
    if (*alive_) --manager_.dispatch_depth_;
  }
  bool alive() const { return *alive_; }

 private:
  CPaintManagerUI& manager_;
  const std::shared_ptr<bool> alive_;
};

namespace {

// True also when control is ancestor itself; a null control is within nothing.
bool IsWithin(const CControlUI* control, const CControlUI* ancestor) {
  for (; control != nullptr; control = control->GetParent()) {
    if (control == ancestor) return true;
  }
  return false;
}

// Pre-order, each parent before its children in skin order; MoveFocus takes its tab order from
// this walk.
void Visit(CControlUI& control, const std::function<void(CControlUI&)>& visit) {
  visit(control);
  if (auto* container = dynamic_cast<CContainerUI*>(&control)) {
    for (int i = 0; i < container->GetCount(); ++i) Visit(*container->GetItemAt(i), visit);
  }
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() : images_(nullptr) {
  // A 1x1 image only gives text measurement a cairo context; it is never shown.
  measure_surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  measure_cr_ = cairo_create(measure_surface_);
}

CPaintManagerUI::~CPaintManagerUI() {
  *alive_ = false;
  destroying_ = true;
  focus_ = capture_ = hot_ = nullptr;
  root_.reset();
  removed_.clear();
  cairo_destroy(measure_cr_);
  cairo_surface_destroy(measure_surface_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void CPaintManagerUI::Init(platform::WindowHandle window) {
  window_ = window;
  if (CWindowWnd* owner = CWindowWnd::FromHandle(window)) owner->BindPaintManager(this);
  if (window_ != nullptr) dpi_.SetScale(SystemScale());
  // Paint requests become messages to the window, so painting happens later from the message loop,
  // not inside the change that asked for it.
  SetPaintRequest([window] { platform::PostMessage(window, kPaintMessage, 0, 0); });
  NeedUpdate();
}

bool CPaintManagerUI::MessageHandler(platform::MessageId message, platform::WParam wparam, platform::LParam lparam,
                                     platform::LResult& result) {
  // Copied before handling, so the flag stays readable if a receiver destroys the manager.
  const std::shared_ptr<bool> alive = alive_;
  const bool handled = HandleWindowMessage(message, wparam, lparam, result);
  if (*alive) return handled;
  // A receiver ended the window: the message counts as handled, so that the
  // window's own code does not go on with an object that is gone.
  result = 0;
  return true;
}

bool CPaintManagerUI::HandleWindowMessage(platform::MessageId message, platform::WParam wparam,
                                          platform::LParam lparam, platform::LResult& result) {
  // Pointer messages pack client coordinates into lparam; the point means nothing for the other
  // messages.
  const Point point{PointX(lparam), PointY(lparam)};
  switch (message) {
    case kPaintMessage: {
      const Rect painted = Render();
      // Also with nothing painted: the window may have parts to show again.
      if (NativeWindow* native = Native()) native->Present(surface_, painted);
      ReportLayout(window_, *this);
      result = 0;
      return true;
    }
    case kSizeMessage:
      // The size message carries the new client size in lparam, packed like a point.
      SetClientSize({PointX(lparam), PointY(lparam)});
      return false;  // the window may want to know as well
    case kMouseMoveMessage:
      OnMouseMove(point);
      break;
    case kMouseLeaveMessage:
      OnMouseLeave();
      break;
    case kLButtonDownMessage:
      OnButtonDown(point, static_cast<unsigned>(wparam));
      break;
    case kLButtonUpMessage:
      OnButtonUp(point);
      break;
    case kKeyDownMessage:
      OnKeyDown(static_cast<Key>(wparam), static_cast<unsigned>(lparam));
      break;
    case kTextInputMessage:
      // For text input, wparam carries the address of the sender's std::string; zero means no
      // text.
      if (wparam != 0) OnTextInput(*reinterpret_cast<const std::string*>(wparam));
      break;
    case kSetFocusMessage:
      OnWindowFocus(true);
      return false;
    case kKillFocusMessage:
      OnWindowFocus(false);
      return false;
    default:
      return false;
  }
  result = 0;
  return true;
}

int CPaintManagerUI::MessageLoop() {
  platform::Message message;
  while (platform::GetMessage(message) != 0) {
    platform::DispatchMessage(message);
  }
  // Once GetMessage returns zero, the last message is the quit message, whose wparam is the exit
  // code.
  return static_cast<int>(message.wparam);
}

void CPaintManagerUI::SetResources(const Resources* resources) {
  resources_ = resources;
  images_.SetResources(resources);
  // Cached images came from the previous location, so they are dropped.
  images_.Clear();
}

const Resources& CPaintManagerUI::GetResources() const {
  return resources_ != nullptr ? *resources_ : SkinResources();
}

bool CPaintManagerUI::LoadSkin(std::string_view file_name) {
  const auto text = GetResources().Read(file_name);
  return text && LoadSkinFromText(*text);
}

bool CPaintManagerUI::LoadSkinFromText(std::string_view xml) {
  SkinBuilder builder(*this);
  auto skin = builder.BuildWindow(xml);
  if (!skin) return false;
  init_size_ = skin->size;
  caption_ = skin->caption;
  min_info_ = skin->min_info;
  round_corner_ = skin->round_corner;
  fonts_.clear();
  // Reset before adding, so that the new skin's first font, or the one it marks default, becomes
  // the default instead of a font of the previous skin.
  default_font_ = -1;
  for (const auto& font : skin->fonts) AddFont(font.id, font.spec, font.is_default);
  AttachRoot(std::move(skin->root));
  return true;
}

std::unique_ptr<CControlUI> CPaintManagerUI::BuildControl(std::string_view file_name) {
  const auto text = GetResources().Read(file_name);
  if (!text) return nullptr;
  SkinBuilder builder(*this);
  return builder.BuildControl(*text);
}

void CPaintManagerUI::AttachRoot(std::unique_ptr<CControlUI> root) {
  // The old tree goes to ReleaseLater instead of being destroyed here, so a handler still running
  // on one of its controls keeps a live object until the next Render outside dispatch.
  if (root_ != nullptr) ReleaseLater(std::move(root_));
  root_ = std::move(root);
  if (root_ != nullptr) root_->SetManager(this, nullptr);
  NeedUpdate();
}

void CPaintManagerUI::AddFont(int id, const FontSpec& font, bool is_default) {
  fonts_[id] = font;
  // The first font added becomes the default until one is flagged default; for example, fonts 3
  // then 5 flagged default give 5, and fonts 3 then 5 unflagged keep 3.
  if (is_default || default_font_ < 0) default_font_ = id;
  NeedUpdate();
}

const FontSpec& CPaintManagerUI::GetFont(int id) const {
  static const FontSpec kFallback;
  // An unknown id falls back to the default font, and without one to a default-built FontSpec that
  // lives as long as the program.
  if (auto found = fonts_.find(id); found != fonts_.end()) return found->second;
  if (auto found = fonts_.find(default_font_); found != fonts_.end()) return found->second;
  return kFallback;
}

void CPaintManagerUI::SetDPI(int scale_percent) {
  dpi_.SetScale(scale_percent);
  NeedUpdate();
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  // An empty name finds nothing, so unnamed controls are never matched by name.
  return root_ != nullptr && !name.empty() ? root_->FindSubControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(Point point) const {
  return root_ != nullptr ? root_->FindControlAt(point) : nullptr;
}

void CPaintManagerUI::ForEachControl(const std::function<void(CControlUI&)>& visit) const {
  if (root_ != nullptr) Visit(*root_, visit);
}

void CPaintManagerUI::AddNotifier(INotifyUI* receiver) {
  // Null is ignored and a receiver is registered at most once.
  if (receiver != nullptr && std::find(notifiers_.begin(), notifiers_.end(), receiver) == notifiers_.end()) {
    notifiers_.push_back(receiver);
  }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* receiver) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), receiver), notifiers_.end());
}

bool CPaintManagerUI::SendNotify(CControlUI* sender, std::string_view type, uintptr_t wparam, intptr_t lparam) {
  DispatchScope scope(*this);
  const std::vector<INotifyUI*> receivers = notifiers_;  // a receiver may add or remove receivers
  for (INotifyUI* receiver : receivers) {
    // A receiver removed by an earlier one in this round is skipped; one added during the round
    // waits for the next notification.
    if (std::find(notifiers_.begin(), notifiers_.end(), receiver) == notifiers_.end()) continue;
    // Built anew for each receiver, because Notify takes it by non-const reference and a receiver
    // may change it.
    Notification notification{std::string(type), sender, wparam, lparam};
    receiver->Notify(notification);
    if (!scope.alive()) return false;
  }
  return true;
}

void CPaintManagerUI::EnsureLayout() {
  if (!need_update_) return;
  // Cleared before SetPos, so a layout request made while laying out stays set for the next call.
  need_update_ = false;
  const Size size = GetClientSize();
  if (root_ != nullptr) root_->SetPos({0, 0, size.cx, size.cy});
  // Layout may move anything, so the whole client area is marked for repainting.
  dirty_ = {0, 0, size.cx, size.cy};
}

CControlUI* CPaintManagerUI::MouseTarget(Point point) const {
  CControlUI* control = FindControl(point);
  while (control != nullptr && !control->WantsMouse()) control = control->GetParent();
  return control;
}

void CPaintManagerUI::Deliver(CControlUI& control, const Event& event) {
  // Leaving and losing focus still reach disabled controls, so that they can drop a hot or focused
  // look.
  const bool ends_something = event.type == Event::Type::kMouseLeave || event.type == Event::Type::kKillFocus;
  if (!control.IsEnabled() && !ends_something) return;
  control.DoEvent(event);
}

void CPaintManagerUI::SetHot(CControlUI* control, Point point) {
  if (hot_ == control) return;
  CControlUI* previous = hot_;
  // hot_ changes before the leave event, so a handler that asks for the hot control already sees
  // the new one.
  hot_ = control;
  if (previous != nullptr) Deliver(*previous, {Event::Type::kMouseLeave, point});
  if (hot_ != nullptr) Deliver(*hot_, {Event::Type::kMouseEnter, point});
}

void CPaintManagerUI::OnMouseMove(Point point) {
  DispatchScope scope(*this);
  EnsureLayout();
  // While a control holds the capture, the hot control stays fixed and moves go to the capturing
  // control, even outside it.
  if (capture_ == nullptr) SetHot(MouseTarget(point), point);
  if (CControlUI* target = capture_ != nullptr ? capture_ : hot_) {
    Deliver(*target, {Event::Type::kMouseMove, point});
  }
}

void CPaintManagerUI::OnMouseLeave() {
  DispatchScope scope(*this);
  if (capture_ == nullptr) SetHot(nullptr, {});
}

void CPaintManagerUI::OnButtonDown(Point point, unsigned modifiers) {
  DispatchScope scope(*this);
  EnsureLayout();
  CControlUI* target = MouseTarget(point);
  const bool takes_focus = target != nullptr && target->IsFocusable() && target->IsEnabled();
  focus_visible_ = false;  // the pointer chose: the outline is for keyboard users
  if (focus_ != nullptr) focus_->Invalidate();
  SetFocus(takes_focus ? target : nullptr);  // the old focus may notify
  if (!scope.alive()) return;
  if (target == nullptr || MouseTarget(point) != target) return;  // removed by a receiver meanwhile
  // Captured before the event, so the button-up goes to this control even when the pointer is
  // released elsewhere.
  capture_ = target;
  Event event{Event::Type::kButtonDown, point};
  event.modifiers = modifiers;
  Deliver(*target, event);
}

void CPaintManagerUI::OnButtonUp(Point point) {
  DispatchScope scope(*this);
  EnsureLayout();
  CControlUI* target = capture_;
  // Cleared before the button-up is delivered, so a receiver of the click finds no capture and hot
  // tracking can resume.
  capture_ = nullptr;
  if (target != nullptr) Deliver(*target, {Event::Type::kButtonUp, point});  // a click
  if (!scope.alive()) return;
  // Hot tracking was frozen during the press, so the control now under the pointer is looked up
  // again.
  SetHot(MouseTarget(point), point);
}

void CPaintManagerUI::OnKeyDown(Key key, unsigned modifiers) {
  DispatchScope scope(*this);
  if (key == Key::kTab) {
    // Shift+Tab goes backward; the Tab key itself reaches no control.
    MoveFocus((modifiers & kShift) == 0);
    return;
  }
  Event event{Event::Type::kKeyDown};
  event.key = key;
  event.modifiers = modifiers;
  auto* button = dynamic_cast<CButtonUI*>(focus_);
  // Return or Space on a focused button go only to that button when it is reachable; on a covered
  // one they reach no control and fall through to the dialog buttons.
  if (button != nullptr && (key == Key::kReturn || key == Key::kSpace)) {
    // A button covered by a dialog since it got the focus no longer takes keys.
    if (IsReachable(*button)) {
      Deliver(*button, event);
      return;
    }
  } else if (focus_ != nullptr) {
    Deliver(*focus_, event);
    if (!scope.alive()) return;
  }
  // The dialog buttons are still pressed after the focused control has had the key, unless a
  // receiver ended the window meanwhile.
  if (key == Key::kReturn) PressDialogButton(default_button_);
  if (key == Key::kEscape) PressDialogButton(cancel_button_);
}

void CPaintManagerUI::MoveFocus(bool forward) {
  DispatchScope scope(*this);
  EnsureLayout();
  std::vector<CControlUI*> order;
  ForEachControl([&order](CControlUI& control) { order.push_back(&control); });
  const auto count = static_cast<ptrdiff_t>(order.size());
  // current equals count when focus_ is null or not in the tree.
  const auto current = std::find(order.begin(), order.end(), focus_) - order.begin();
  // Without a focus, forward starts before the first control and backward after the last.
  ptrdiff_t index = current < count ? current : (forward ? -1 : count);
  for (ptrdiff_t step = 0; step < count; ++step) {
    // Wraps round both ends; for example, with 4 controls, forward from 3 goes to 0 and backward
    // from 0 goes to 3. With no controls the loop never runs, so the modulo never divides by zero.
    index = forward ? (index + 1) % count : (index - 1 + count) % count;
    CControlUI* candidate = order[static_cast<size_t>(index)];
    if (!candidate->IsTabStop() || !IsReachable(*candidate)) continue;
    focus_visible_ = true;
    // Already focused: only its outline is repainted, now that focus_visible_ is set.
    if (candidate == focus_) {
      candidate->Invalidate();
    } else {
      SetFocus(candidate);
    }
    return;
  }
}

bool CPaintManagerUI::IsReachable(const CControlUI& control) {
  EnsureLayout();
  const Rect& pos = control.GetPos();
  if (!control.IsEnabled() || pos.empty()) return false;
  // A hit test at the integer-halved centre; for example, pos {10, 20, 31, 40} tests (20, 30). A
  // descendant found there counts as the control itself; an overlay above it does not.
  return IsWithin(FindControl(Point{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2}), &control);
}

void CPaintManagerUI::SetDialogButtons(std::string default_button, std::string cancel_button) {
  default_button_ = std::move(default_button);
  cancel_button_ = std::move(cancel_button);
}

void CPaintManagerUI::PressDialogButton(const std::string& name) {
  auto* button = dynamic_cast<CButtonUI*>(FindControl(name));
  // Pressed only when a click could reach it, so a covered or disabled dialog button does nothing.
  if (button != nullptr && IsReachable(*button)) button->Press();
}

void CPaintManagerUI::OnTextInput(const std::string& text) {
  DispatchScope scope(*this);
  // Typed text goes only to the focused control; without a focus it is dropped.
  if (focus_ == nullptr) return;
  Event event{Event::Type::kTextInput};
  event.text = text;
  Deliver(*focus_, event);
}

void CPaintManagerUI::OnWindowFocus(bool focused) {
  // Gaining window focus changes nothing; losing it takes the focus from the control, which hears
  // killfocus.
  if (!focused) {
    DispatchScope scope(*this);
    SetFocus(nullptr);
  }
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  // A disabled control is never given the focus, and asking again for the current focus does
  // nothing.
  if (focus_ == control || (control != nullptr && !control->IsEnabled())) return;
  DispatchScope scope(*this);
  CControlUI* previous = focus_;
  focus_ = control;
  // The focus outline moves with the focus.
  if (previous != nullptr) previous->Invalidate();
  if (control != nullptr) control->Invalidate();
  // Only controls that take text start the platform's text input.
  if (control != nullptr && control->TakesText()) {
    if (NativeWindow* native = Native()) native->StartTextInput();
  }
  // killfocus comes before setfocus; if a receiver ends the window or moves the focus elsewhere,
  // the setfocus is skipped.
  if (previous != nullptr) Deliver(*previous, {Event::Type::kKillFocus});
  if (!scope.alive()) return;
  if (focus_ != nullptr && focus_ == control) Deliver(*focus_, {Event::Type::kSetFocus});
}

void CPaintManagerUI::SetClientSize(Size size) {
  client_size_ = size;
  client_size_set_ = true;
  NeedUpdate();
}

Size CPaintManagerUI::GetClientSize() const {
  if (client_size_set_) return client_size_;
  // Until the window reports a size, the skin's 96-DPI size is scaled to device pixels.
  return {dpi_.Scale(init_size_.cx), dpi_.Scale(init_size_.cy)};
}

void CPaintManagerUI::Invalidate(const Rect& rect) {
  if (destroying_) return;
  const Size size = GetClientSize();
  // Only the visible part is kept; for example, {-10, 0, 50, 20} on a 40x30 client becomes {0, 0,
  // 40, 20}.
  const Rect visible = rect.Intersect({0, 0, size.cx, size.cy});
  if (visible.empty()) return;
  dirty_ = dirty_.Union(visible);
  // At most one request until Render clears paint_requested_; meanwhile dirty rectangles merge
  // into their bounding union.
  if (!paint_requested_ && paint_request_) {
    paint_requested_ = true;
    paint_request_();
  }
}

void CPaintManagerUI::RequestPaint() {
  if (destroying_ || paint_requested_ || !paint_request_) return;
  paint_requested_ = true;
  paint_request_();
}

void CPaintManagerUI::NeedUpdate() {
  if (destroying_) return;
  need_update_ = true;
  const Size size = GetClientSize();
  Invalidate({0, 0, size.cx, size.cy});
}

Rect CPaintManagerUI::Render() {
  // Removed controls are freed only outside any dispatch, where no handler can still be using
  // them.
  if (dispatch_depth_ == 0) ReleaseRemoved();
  paint_requested_ = false;
  const Size size = GetClientSize();
  if (size.cx <= 0 || size.cy <= 0) return {};
  if (surface_ == nullptr || cairo_image_surface_get_width(surface_) != size.cx ||
      cairo_image_surface_get_height(surface_) != size.cy) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    NativeWindow* native = Native();
    surface_ = native != nullptr ? native->CreateBackBuffer(size)
                                 : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    need_update_ = true;
  }
  EnsureLayout();
  const Rect painted = dirty_.Intersect({0, 0, size.cx, size.cy});
  dirty_ = {};
  paint_requested_ = false;
  if (painted.empty()) return {};
  cairo_t* cr = cairo_create(surface_);
  cairo_rectangle(cr, painted.left, painted.top, painted.width(), painted.height());
  cairo_clip(cr);
  // SOURCE replaces every pixel in the clip with opaque white, alpha included, before the controls
  // paint over it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  Canvas canvas(cr, images_);
  if (root_ != nullptr) root_->Paint(canvas, painted);
  PaintFocusOutline(canvas);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  // Painting may have asked for more (a caret kept in view); keep it for the next frame.
  return painted;
}

NativeWindow* CPaintManagerUI::Native() const {
  CWindowWnd* owner = window_ != nullptr ? CWindowWnd::FromHandle(window_) : nullptr;
  return owner != nullptr ? owner->GetNativeWindow() : nullptr;
}

void CPaintManagerUI::PaintFocusOutline(Canvas& canvas) {
  // A control a dialog covers shows no outline over the dialog.
  if (!focus_visible_ || focus_ == nullptr || !IsReachable(*focus_)) return;
  focus_->PaintFocus(canvas);
}

bool CPaintManagerUI::SaveSnapshot(const std::string& png_path) {
  Render();
  // Render first brings the image up to date; false without an image or when cairo cannot write
  // the file.
  return surface_ != nullptr && cairo_surface_write_to_png(surface_, png_path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Canvas CPaintManagerUI::MeasuringCanvas() { return Canvas(measure_cr_, images_); }

void CPaintManagerUI::ForgetControl(CControlUI* control) {
  if (IsWithin(focus_, control)) focus_ = nullptr;
  if (IsWithin(capture_, control)) capture_ = nullptr;
  if (IsWithin(hot_, control)) hot_ = nullptr;
}

void CPaintManagerUI::ControlHidden(CControlUI* control) {
  DispatchScope scope(*this);
  std::vector<CControlUI*> pointed_at;
  // A control that is both hot and capturing hears the leave only once.
  for (CControlUI* pointed : {hot_, capture_}) {
    if (IsWithin(pointed, control) && std::find(pointed_at.begin(), pointed_at.end(), pointed) == pointed_at.end()) {
      pointed_at.push_back(pointed);
    }
  }
  // Forgotten before the events, so a receiver reacting to them never finds the hidden control
  // hot, captured or focused.
  ForgetControl(control);
  for (CControlUI* pointed : pointed_at) {
    Deliver(*pointed, {Event::Type::kMouseLeave});
    if (!scope.alive()) return;
  }
}

void CPaintManagerUI::EnabledChanged(CControlUI* control) {
  DispatchScope scope(*this);
  if (control->IsEnabled()) {
    // A control that is still the hot one when enabled again hears the pointer enter.
    if (hot_ == control) Deliver(*control, {Event::Type::kMouseEnter});
    return;
  }
  const bool pointed_at = capture_ == control || hot_ == control;
  // The press is dropped, so the coming button-up goes to no control.
  if (capture_ == control) capture_ = nullptr;
  if (pointed_at) Deliver(*control, {Event::Type::kMouseLeave});
  if (scope.alive() && focus_ == control) SetFocus(nullptr);  // "killfocus" last: a receiver may end the window
}

void CPaintManagerUI::ReleaseLater(std::unique_ptr<CControlUI> control) {
  if (control == nullptr) return;
  ForgetControl(control.get());
  // While the manager is being destroyed nothing is kept; the control is freed when the argument
  // goes out of scope.
  if (destroying_) return;
  removed_.push_back(std::move(control));
}

void CPaintManagerUI::ReleaseRemoved() {
  // Moved out first: destroying a control may call ReleaseLater again, which then pushes into an
  // empty removed_ instead of the vector being freed.
  std::vector<std::unique_ptr<CControlUI>> removed = std::move(removed_);
  removed_.clear();
}

}  // namespace kit
