#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Relative luminance and contrast ratio of sRGB colours (0xRRGGBB, any alpha
// byte ignored) as WCAG 2 defines them: the ratio runs from 1 (the same
// colour) to 21 (black and white). The focus outline picks its colour by
// them, and the skins' colours are held to them.
namespace kit {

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

}  // namespace kit
