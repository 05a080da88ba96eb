#pragma once

#include <string_view>

namespace kit {

// The largest image the kit decodes or draws as a copy of its own, in
// pixels (4 bytes each): far above any skin, icon or head image, far below
// what would strain memory. An image file may declare any size in its header.
constexpr long long kLargestImagePixels = 4096LL * 4096;

// Decodes PNG, JPEG, BMP or GIF bytes into RGBA (straight alpha), to be
// released with ReleaseDecodedImage. Null for bytes that are no such image
// and for an image whose declared size exceeds kLargestImagePixels (checked
// before anything of that size is allocated).
unsigned char* DecodeImageRgba(std::string_view bytes, int& width, int& height);
void ReleaseDecodedImage(unsigned char* rgba);

}  // namespace kit
