/*
 * Implements the base control: it stores skin attributes and reports changes to its paint manager.
 * Setters that affect size or placement call NeedUpdate, while those that affect only appearance
 * call Invalidate. Attributes from a skin go through a static table whose entries write the fields
 * directly. SetAttribute therefore compares visibility and enabled state before and after, so the
 * manager hears of them as it would through the setters. Without a manager, invalidation and
 * layout requests do nothing, Scale returns its input, and Notify reports success.
 */
#include "kit/controls/control.h"

#include <algorithm>

#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {
namespace {

// Widths, heights and border sizes: a number that is not negative.
std::optional<int> ParseLength(std::string_view text) {
  const std::optional<int> number = ParseInt(text);
  // Negative numbers are rejected, so "width" or "bordersize" of -1 makes SetAttribute return
  // false.
  return number && *number >= 0 ? number : std::nullopt;
}

}  // namespace

CControlUI::~CControlUI() {
  // The manager is told to forget this control while the object still exists.
  if (manager_ != nullptr) {
    manager_->ForgetControl(this);
  }
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  // On a move to a different manager, the old manager forgets the control first. Re-attaching to
  // the same manager sends nothing.
  if (manager_ != nullptr && manager_ != manager) {
    manager_->ForgetControl(this);
  }
  manager_ = manager;
  parent_ = parent;
}

CControlUI* CControlUI::FindSubControl(std::string_view name) {
  return name_ == name ? this : nullptr;
}

CControlUI* CControlUI::FindControlAt(Point point) {
  return visible_ && pos_.Contains(point) ? this : nullptr;
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Only hiding is reported, so the manager can drop the control as focus, capture or hover target
  // before the new layout.
  if (!visible && manager_ != nullptr) {
    manager_->ControlHidden(this);
  }
  NeedUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
  if (manager_ != nullptr) manager_->EnabledChanged(this);  // last: may notify
}

void CControlUI::SetText(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  Invalidate();
}

void CControlUI::SetBkColor(Color color) {
  bk_color_ = color;
  Invalidate();
}

void CControlUI::SetBkImage(std::string image_name) {
  if (bk_image_ == image_name) return;
  bk_image_ = std::move(image_name);
  Invalidate();
}

void CControlUI::SetBorderColor(Color color) {
  border_color_ = color;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  border_size_ = size;
  Invalidate();
}

void CControlUI::SetFixedWidth(int width) {
  // Negative values are ignored silently. Zero means no fixed size, which the layouts treat as
  // stretched.
  if (width < 0 || fixed_width_ == width) return;
  fixed_width_ = width;
  NeedUpdate();
}

void CControlUI::SetFixedHeight(int height) {
  if (height < 0 || fixed_height_ == height) return;
  fixed_height_ = height;
  NeedUpdate();
}

void CControlUI::SetPadding(const Rect& padding) {
  if (padding_ == padding) return;
  padding_ = padding;
  NeedUpdate();
}

void CControlUI::SetFloat(bool is_float) {
  if (float_ == is_float) return;
  float_ = is_float;
  NeedUpdate();
}

void CControlUI::SetFloatPos(const Rect& pos) {
  float_pos_ = pos;
  NeedUpdate();
}

void CControlUI::SetPos(const Rect& rect) {
  // The old rectangle is invalidated before the move and the new one after it, so both the area
  // left and the area taken are repainted.
  if (pos_ == rect) return;
  Invalidate();
  pos_ = rect;
  Invalidate();
}

bool CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  const AttributeTable::Setter* setter = Attributes().Find(name);
  if (setter == nullptr) return false;
  // The snapshot is needed because the table's setters write the fields directly and bypass
  // SetVisible and SetEnabled.
  const bool was_visible = visible_;
  const bool was_enabled = enabled_;
  if (!(*setter)(*this, value)) return false;
  // Hidden at run time: no longer the focus, the capture or under the pointer.
  if (was_visible && !visible_ && manager_ != nullptr) manager_->ControlHidden(this);
  // Every accepted attribute requests a new layout, including those that only change appearance.
  NeedUpdate();
  if (was_enabled != enabled_ && manager_ != nullptr) manager_->EnabledChanged(this);  // last: may notify
  return true;
}

bool CControlUI::HasAttribute(std::string_view name) const { return Attributes().Find(name) != nullptr; }

void CControlUI::SetFocus() {
  if (manager_ != nullptr) manager_->SetFocus(this);
}

const AttributeTable& CControlUI::Attributes() const {
  static const AttributeTable table(nullptr, {
      {"name", TextAttribute(&CControlUI::name_)},
      {"text", TextAttribute(&CControlUI::text_)},
      {"tooltip", TextAttribute(&CControlUI::tooltip_)},
      {"bkcolor", ParsedAttribute(&CControlUI::bk_color_, ParseColor)},
      {"bordercolor", ParsedAttribute(&CControlUI::border_color_, ParseColor)},
      {"bkimage", TextAttribute(&CControlUI::bk_image_)},
      {"visible", ParsedAttribute(&CControlUI::visible_, ParseBool)},
      {"enabled", ParsedAttribute(&CControlUI::enabled_, ParseBool)},
      {"float", ParsedAttribute(&CControlUI::float_, ParseBool)},
      {"width", ParsedAttribute(&CControlUI::fixed_width_, ParseLength)},
      {"height", ParsedAttribute(&CControlUI::fixed_height_, ParseLength)},
      {"bordersize", ParsedAttribute(&CControlUI::border_size_, ParseLength)},
      {"padding", ParsedAttribute(&CControlUI::padding_, ParseRect)},
      {"pos", ParsedAttribute(&CControlUI::float_pos_, ParseRect)},
  });
  return table;
}

void CControlUI::DoEvent(const Event&) {}

void CControlUI::Paint(Canvas& canvas, const Rect& dirty) {
  // Nothing is drawn when the control is hidden or its rectangle misses the dirty area.
  if (!visible_ || !pos_.Intersects(dirty)) return;
  canvas.Save();
  canvas.Clip(pos_.Intersect(dirty));
  // The background, content and border are drawn in that order, so the border lies on top of the
  // content.
  PaintBackground(canvas);
  PaintContent(canvas);
  PaintBorder(canvas);
  canvas.Restore();
}

void CControlUI::PaintBackground(Canvas& canvas) {
  canvas.FillRect(pos_, bk_color_);
  if (!bk_image_.empty()) {
    canvas.DrawImage(pos_, bk_image_);
  }
}

void CControlUI::PaintContent(Canvas&) {}

void CControlUI::PaintBorder(Canvas& canvas) {
  // The border width is in skin units and is scaled like every other size.
  canvas.StrokeRect(pos_, border_color_, Scale(border_size_));
}

void CControlUI::PaintFocus(Canvas& canvas) { canvas.StrokeFocusRect(FocusRect(), FocusLineWidth()); }

Rect CControlUI::FocusRect() const {
  // The focus rectangle sits 2 skin units inside the control's rectangle on every side.
  const int inset = Scale(2);
  return {pos_.left + inset, pos_.top + inset, pos_.right - inset, pos_.bottom - inset};
}

// The line is never thinner than one device pixel, even if scaling rounds down.
int CControlUI::FocusLineWidth() const { return std::max(1, Scale(1)); }

int CControlUI::Scale(int value) const {
  // Without a manager, values pass through unscaled.
  return manager_ != nullptr ? manager_->GetDPIObj().Scale(value) : value;
}

void CControlUI::Invalidate() {
  // Hidden controls request no repaint. Hiding itself relies on NeedUpdate from SetVisible.
  if (manager_ != nullptr && visible_) {
    // The focus outline comes and goes with the control's own paint.
    manager_->Invalidate(pos_.Union(FocusBounds()));
  }
}

void CControlUI::NeedUpdate() {
  if (manager_ != nullptr) {
    manager_->NeedUpdate();
  }
}

bool CControlUI::Notify(std::string_view type, uintptr_t wparam, intptr_t lparam) {
  // With no manager, true is returned so the caller carries on.
  return manager_ == nullptr || manager_->SendNotify(this, type, wparam, lparam);
}

}  // namespace kit
