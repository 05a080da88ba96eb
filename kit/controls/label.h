#pragma once

#include "kit/controls/control.h"

namespace kit {

// One line of text in the control's font and colours; a text too long for
// the control ends with an ellipsis.
class CLabelUI : public CControlUI {
 public:
  std::string_view GetClass() const override { return "LabelUI"; }

  void SetTextColor(Color color);
  Color GetTextColor() const { return text_color_; }
  void SetFont(int font_id);
  int GetFont() const { return font_; }
  void SetTextPadding(const Rect& padding);
  void SetAlign(HAlign align) { align_ = align; Invalidate(); }
  void SetVAlign(VAlign valign) { valign_ = valign; Invalidate(); }

 protected:
  const AttributeTable& Attributes() const override;
  void PaintContent(Canvas& canvas) override;
  // The style for drawing the text in the control's current state.
  virtual TextStyle CurrentTextStyle() const;
  Rect TextRect() const;
  // What the text covers of TextRect when painted; empty without a manager
  // to measure it.
  Rect TextBounds() const;
  bool wrap_ = false;

 private:
  Color text_color_ = 0xFF000000;
  Color disabled_text_color_ = 0xFFA7A6AA;
  int font_ = -1;
  Rect text_padding_;
  HAlign align_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kCenter;
};

// Text over several lines, broken at words. The block of lines starts at the
// top unless vertical centring is switched on (also at run time).
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override { return "TextUI"; }

  void SetCenterVertically(bool center);
  bool IsCenteredVertically() const { return center_vertically_; }

 protected:
  const AttributeTable& Attributes() const override;
  TextStyle CurrentTextStyle() const override;

 private:
  bool center_vertically_ = false;
};

}  // namespace kit
