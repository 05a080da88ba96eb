#pragma once

#include <string>

#include "kit/controls/label.h"

namespace kit {

// A horizontal bar filled in proportion to its value between min and max;
// values outside the range are clamped.
class CProgressUI : public CLabelUI {
 public:
  std::string_view GetClass() const override { return "ProgressUI"; }

  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  int GetValue() const { return value_; }
  void SetMinValue(int min);
  void SetMaxValue(int max);
  void SetValue(int value);

 protected:
  const AttributeTable& Attributes() const override;
  void PaintContent(Canvas& canvas) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  Color fore_color_ = 0;
  std::string fore_image_;
};

}  // namespace kit
