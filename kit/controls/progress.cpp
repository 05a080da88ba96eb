/*
 * A progress bar whose min, max and value setters keep min <= value <= max, whether they are
 * called directly or through skin attributes. Its paint fills the left part of the control in
 * proportion to the value, then draws the label's text over it.
 */
#include "kit/controls/progress.h"

#include <algorithm>

#include "kit/graphics/attribute_values.h"

namespace kit {
namespace {

// Wraps one of the range setters as an attribute setter, so skin values are clamped just like
// calls; an unreadable number returns false and changes nothing.
AttributeTable::Setter RangeAttribute(void (CProgressUI::*set)(int)) {
  return [set](CControlUI& control, std::string_view value) {
    const std::optional<int> number = ParseInt(value);
    if (!number) return false;
    (static_cast<CProgressUI&>(control).*set)(*number);
    return true;
  };
}

}  // namespace

// Raising min above max drags max along, then the value is clamped again: with max 100 and value
// 50, SetMinValue(150) leaves min, max and value all at 150.
void CProgressUI::SetMinValue(int min) {
  min_ = min;
  if (max_ < min_) max_ = min_;
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
  max_ = max;
  if (min_ > max_) min_ = max_;
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  value = std::clamp(value, min_, max_);
  if (value_ == value) return;
  value_ = value;
  Invalidate();
}

const AttributeTable& CProgressUI::Attributes() const {
  static const AttributeTable table(&CLabelUI::Attributes(), {
      // Through the setters, which keep min <= value <= max.
      {"min", RangeAttribute(&CProgressUI::SetMinValue)},
      {"max", RangeAttribute(&CProgressUI::SetMaxValue)},
      {"value", RangeAttribute(&CProgressUI::SetValue)},
      {"forecolor", ParsedAttribute(&CProgressUI::fore_color_, ParseColor)},
      {"foreimage", TextAttribute(&CProgressUI::fore_image_)},
  });
  return table;
}

void CProgressUI::PaintContent(Canvas& canvas) {
  const Rect& pos = GetPos();
  if (max_ > min_) {
    // Computed in 64 bits because width times range can pass int. Width 200, range 0 to 100 and
    // value 25 give 50 pixels; when max equals min no bar is drawn, which avoids dividing by zero.
    const long long filled = static_cast<long long>(pos.width()) * (static_cast<long long>(value_) - min_) /
                             (static_cast<long long>(max_) - min_);
    const Rect bar{pos.left, pos.top, pos.left + static_cast<int>(filled), pos.bottom};
    canvas.FillRect(bar, fore_color_);
    if (!fore_image_.empty() && !bar.empty()) {
      // The image spans the whole bar and is uncovered as the value grows.
      canvas.Save();
      canvas.Clip(bar);
      canvas.DrawImage(pos, fore_image_);
      canvas.Restore();
    }
  }
  CLabelUI::PaintContent(canvas);
}

}  // namespace kit
