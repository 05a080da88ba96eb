/*
 * Implements the text-display controls. A label draws its text in TextRect, its position less the
 * scaled text padding, with a style built by CurrentTextStyle from its attributes, its enabled
 * state and the manager's font and DPI. CTextUI turns wrapping on by default and derives vertical
 * alignment from its own "vcenter" flag, overriding "valign".
 */
#include "kit/controls/label.h"

#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {
namespace {

std::optional<HAlign> ParseHAlign(std::string_view text) {
  // Only the exact lowercase words are accepted. Anything else gives nullopt, and SetAttribute
  // returns false.
  if (text == "left") return HAlign::kLeft;
  if (text == "center") return HAlign::kCenter;
  if (text == "right") return HAlign::kRight;
  return std::nullopt;
}

std::optional<VAlign> ParseVAlign(std::string_view text) {
  if (text == "top") return VAlign::kTop;
  if (text == "center") return VAlign::kCenter;
  if (text == "bottom") return VAlign::kBottom;
  return std::nullopt;
}

}  // namespace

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

const AttributeTable& CLabelUI::Attributes() const {
  static const AttributeTable table(&CControlUI::Attributes(), {
      {"textcolor", ParsedAttribute(&CLabelUI::text_color_, ParseColor)},
      {"disabledtextcolor", ParsedAttribute(&CLabelUI::disabled_text_color_, ParseColor)},
      {"font", ParsedAttribute(&CLabelUI::font_, ParseInt)},
      {"textpadding", ParsedAttribute(&CLabelUI::text_padding_, ParseRect)},
      {"align", ParsedAttribute(&CLabelUI::align_, ParseHAlign)},
      {"valign", ParsedAttribute(&CLabelUI::valign_, ParseVAlign)},
  });
  return table;
}

TextStyle CLabelUI::CurrentTextStyle() const {
  TextStyle style;
  // Without a manager, the style has no font and a 100 percent scale.
  style.font = GetManager() != nullptr ? &GetManager()->GetFont(font_) : nullptr;
  // The colour is picked at each call, so enabling or disabling changes the text colour at the
  // next paint.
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

Rect CLabelUI::TextBounds() const {
  // Without a manager there is no measuring canvas, so the bounds are an empty rectangle.
  if (GetManager() == nullptr) return {};
  return GetManager()->MeasuringCanvas().TextBounds(TextRect(), GetText(), CurrentTextStyle());
}

void CLabelUI::PaintContent(Canvas& canvas) {
  canvas.DrawText(TextRect(), GetText(), CurrentTextStyle());
}

// A CTextUI wraps its text unless told otherwise.
CTextUI::CTextUI() { wrap_ = true; }

void CTextUI::SetCenterVertically(bool center) {
  if (center_vertically_ == center) return;
  center_vertically_ = center;
  Invalidate();
}

const AttributeTable& CTextUI::Attributes() const {
  static const AttributeTable table(&CLabelUI::Attributes(), {
      {"vcenter", ParsedAttribute(&CTextUI::center_vertically_, ParseBool)},
  });
  return table;
}

TextStyle CTextUI::CurrentTextStyle() const {
  TextStyle style = CLabelUI::CurrentTextStyle();
  // The "valign" attribute is ignored here: text sits at the top unless "vcenter" is set.
  style.valign = center_vertically_ ? VAlign::kCenter : VAlign::kTop;
  return style;
}

}  // namespace kit
