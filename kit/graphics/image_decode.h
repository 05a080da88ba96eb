#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kit {

// The largest image the kit decodes or draws as a copy of its own, in
// pixels (4 bytes each): far above any skin, icon or head image, far below
// what would strain memory. An image file may declare any size in its header.
constexpr long long kLargestImagePixels = 4096LL * 4096;

// Pixels with straight alpha, 0xAARRGGBB each, rows top-down.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Decodes PNG (libpng) or JPEG (libjpeg-turbo) bytes into a new cairo ARGB32
// surface with premultiplied alpha, each row decoded straight into the
// surface. Null for bytes of any other format, damaged ones, and an image
// whose header declares more than kLargestImagePixels (refused before
// anything of that size is allocated). Only the rows the header declares are
// decoded: whatever data a file holds beyond them is never read.
cairo_surface_t* DecodeImageSurface(std::string_view bytes);

// The same decoding into straight-alpha pixels (window and tray icons);
// nothing where DecodeImageSurface gives null.
std::optional<ArgbImage> DecodeImageArgb(std::string_view bytes);

}  // namespace kit
