#pragma once

#include <string_view>

#include "kit/graphics/pixel_target.h"

namespace kit {

// True when `bytes` start with the PNG signature.
bool IsPngData(std::string_view bytes);

// Decodes a PNG with libpng into `target`, row by row, false when the bytes
// are damaged before the last row or declare more than kLargestImagePixels.
// Only the rows the header declares are inflated: image data beyond the last
// row is never inflated, and nothing after it is read (an interlaced image's
// later chunks are skipped). Ancillary chunks (texts, colour profiles, gamma)
// are skipped unread; transparency (tRNS) is kept.
bool ReadPng(std::string_view bytes, PixelTarget& target);

}  // namespace kit
