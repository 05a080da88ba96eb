#include "kit/controls/progress.h"

#include <algorithm>

#include "kit/graphics/attribute_values.h"

namespace kit {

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

bool CProgressUI::ApplyAttribute(std::string_view name, std::string_view value) {
  if (name == "min" || name == "max" || name == "value") {
    const auto number = ParseInt(value);
    if (!number) return false;
    if (name == "min") SetMinValue(*number);
    else if (name == "max") SetMaxValue(*number);
    else SetValue(*number);
    return true;
  }
  if (name == "forecolor") {
    const auto color = ParseColor(value);
    if (!color) return false;
    fore_color_ = *color;
    return true;
  }
  if (name == "foreimage") { fore_image_ = value; return true; }
  return CLabelUI::ApplyAttribute(name, value);
}

void CProgressUI::PaintContent(Canvas& canvas) {
  const Rect& pos = GetPos();
  if (max_ > min_) {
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
