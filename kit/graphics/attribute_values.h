#pragma once

#include <optional>
#include <string_view>

#include "kit/graphics/geometry.h"

namespace kit {

// Readers of the skin's attribute values; each gives nothing for a value it
// cannot read, so that a misspelt attribute keeps the control's default.
std::optional<bool> ParseBool(std::string_view text);        // "true"/"false", "1"/"0"
// No size, position, font or range of a skin comes near this; beyond it a
// number is a damaged value, and layout sums of such numbers would overflow.
constexpr int kLargestSkinNumber = 100000;

std::optional<int> ParseInt(std::string_view text);          // decimal, optional sign, within kLargestSkinNumber
// Text is drawn at up to four times a font's size (the largest window scale);
// FreeType makes no font above 65535 pixels (pango then warns, draws boxes
// and leaks what it made) and pango refuses a negative size. No skin comes
// near this.
constexpr int kLargestFontSize = 1000;
std::optional<int> ParseFontSize(std::string_view text);     // 1 to kLargestFontSize
std::optional<Color> ParseColor(std::string_view text);      // "#AARRGGBB" or "#RRGGBB"
std::optional<Size> ParseSize(std::string_view text);        // "cx,cy"
std::optional<Rect> ParseRect(std::string_view text);        // "l,t,r,b"

}  // namespace kit
