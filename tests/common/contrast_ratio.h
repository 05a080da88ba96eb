#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The contrast ratio of two sRGB colours (0xRRGGBB) as WCAG 2 defines it,
// from 1 (the same) to 21 (black and white): what tests of readable texts
// and visible focus outlines hold colours to.
namespace test_colour {

inline double RelativeLuminance(uint32_t rgb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
    sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

inline double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace test_colour
