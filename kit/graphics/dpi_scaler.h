#pragma once

namespace kit {

// Skin coordinates are in 96-DPI units; a window shows them at its scale in
// percent (100 at 96 DPI, 150 at 144 DPI, ...).
class DpiScaler {
 public:
  explicit DpiScaler(int scale_percent = 100) { SetScale(scale_percent); }

  // Scales are kept between 50 and 400 percent; anything else means 100.
  void SetScale(int scale_percent) { scale_ = scale_percent >= 50 && scale_percent <= 400 ? scale_percent : 100; }
  int scale() const { return scale_; }

  // Skin units to device pixels and back, rounded half away from zero.
  int Scale(int value) const { return MulDiv(value, scale_, 100); }
  int Unscale(int value) const { return MulDiv(value, 100, scale_); }

  // value * numerator / denominator rounded half away from zero.
  static int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
  }

  // The scale of a display reporting `dpi` dots per inch (Xft.dpi).
  static int ScaleForDpi(int dpi) { return dpi > 0 ? MulDiv(dpi, 100, 96) : 100; }

 private:
  int scale_ = 100;
};

}  // namespace kit
