#pragma once

#include <string_view>

#include "kit/graphics/pixel_target.h"

namespace kit {

// True when `bytes` start as a JPEG does (a start-of-image marker followed
// by a marker).
bool IsJpegData(std::string_view bytes);

// Decodes a JPEG with libjpeg-turbo straight into `target` (opaque pixels),
// false when the bytes are damaged, declare more than kLargestImagePixels, are
// in a colour space other than gray, YCbCr or RGB, or are a progressive image
// of more than 500 scans (each scan is another pass over the whole image).
// Nothing after the last row is read.
bool ReadJpeg(std::string_view bytes, PixelTarget& target);

}  // namespace kit
