#include "kit/controls/label.h"

#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {

void CLabelUI::SetTextColor(Color color) {
  text_color_ = color;
  Invalidate();
}

void CLabelUI::SetFont(int font_id) {
  font_ = font_id;
  Invalidate();
}

void CLabelUI::SetTextPadding(const Rect& padding) {
  text_padding_ = padding;
  Invalidate();
}

bool CLabelUI::ApplyAttribute(std::string_view name, std::string_view value) {
  if (name == "textcolor" || name == "disabledtextcolor") {
    const auto color = ParseColor(value);
    if (!color) return false;
    (name == "textcolor" ? text_color_ : disabled_text_color_) = *color;
    return true;
  }
  if (name == "font") {
    const auto id = ParseInt(value);
    if (!id) return false;
    font_ = *id;
    return true;
  }
  if (name == "textpadding") {
    const auto rect = ParseRect(value);
    if (!rect) return false;
    text_padding_ = *rect;
    return true;
  }
  if (name == "align") {
    if (value == "left") align_ = HAlign::kLeft;
    else if (value == "center") align_ = HAlign::kCenter;
    else if (value == "right") align_ = HAlign::kRight;
    else return false;
    return true;
  }
  if (name == "valign") {
    if (value == "top") valign_ = VAlign::kTop;
    else if (value == "center") valign_ = VAlign::kCenter;
    else if (value == "bottom") valign_ = VAlign::kBottom;
    else return false;
    return true;
  }
  return CControlUI::ApplyAttribute(name, value);
}

TextStyle CLabelUI::CurrentTextStyle() const {
  TextStyle style;
  style.font = GetManager() != nullptr ? &GetManager()->GetFont(font_) : nullptr;
  style.color = IsEnabled() ? text_color_ : disabled_text_color_;
  style.align = align_;
  style.valign = valign_;
  style.wrap = wrap_;
  style.scale_percent = GetManager() != nullptr ? GetManager()->GetDPIObj().scale() : 100;
  return style;
}

Rect CLabelUI::TextRect() const {
  const Rect& pos = GetPos();
  return {pos.left + Scale(text_padding_.left), pos.top + Scale(text_padding_.top),
          pos.right - Scale(text_padding_.right), pos.bottom - Scale(text_padding_.bottom)};
}

void CLabelUI::PaintContent(Canvas& canvas) {
  canvas.DrawText(TextRect(), GetText(), CurrentTextStyle());
}

CTextUI::CTextUI() { wrap_ = true; }

void CTextUI::SetCenterVertically(bool center) {
  if (center_vertically_ == center) return;
  center_vertically_ = center;
  Invalidate();
}

bool CTextUI::ApplyAttribute(std::string_view name, std::string_view value) {
  if (name == "vcenter") {
    const auto flag = ParseBool(value);
    if (!flag) return false;
    center_vertically_ = *flag;
    return true;
  }
  return CLabelUI::ApplyAttribute(name, value);
}

TextStyle CTextUI::CurrentTextStyle() const {
  TextStyle style = CLabelUI::CurrentTextStyle();
  style.valign = center_vertically_ ? VAlign::kCenter : VAlign::kTop;
  return style;
}

}  // namespace kit
