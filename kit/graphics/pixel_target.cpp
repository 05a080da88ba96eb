/*
 * Converts straight-alpha ARGB32 words to premultiplied alpha in place, one row at a time.
 */
#include "kit/graphics/pixel_target.h"

namespace kit {

void PremultiplyRow(unsigned char* row, int width) {
  auto* pixels = reinterpret_cast<uint32_t*>(row);
  for (int x = 0; x < width; ++x) {
    const uint32_t pixel = pixels[x];
    const uint32_t a = pixel >> 24;
    if (a == 0xFF) continue;
    // Rounds to nearest: red 200 at alpha 128 gives (25600 + 127) / 255 = 100. Opaque pixels are
    // skipped as unchanged.
    const uint32_t r = (((pixel >> 16) & 0xFF) * a + 127) / 255;
    const uint32_t g = (((pixel >> 8) & 0xFF) * a + 127) / 255;
    const uint32_t b = ((pixel & 0xFF) * a + 127) / 255;
    pixels[x] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

}  // namespace kit
