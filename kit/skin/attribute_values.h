#pragma once

#include <optional>
#include <string_view>

#include "kit/graphics/geometry.h"

namespace kit {

// Readers of the skin's attribute values; each gives nothing for a value it
// cannot read, so that a misspelt attribute keeps the control's default.
std::optional<bool> ParseBool(std::string_view text);        // "true"/"false", "1"/"0"
std::optional<int> ParseInt(std::string_view text);          // decimal, optional sign
std::optional<Color> ParseColor(std::string_view text);      // "#AARRGGBB" or "#RRGGBB"
std::optional<Size> ParseSize(std::string_view text);        // "cx,cy"
std::optional<Rect> ParseRect(std::string_view text);        // "l,t,r,b"

}  // namespace kit
