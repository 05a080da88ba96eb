// Images of the skins, the icon and downloaded head images: PNG and JPEG,
// decoded for drawing (premultiplied) and for icons (straight alpha).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_files.h"
#include "kit/graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = FuzzBytes(data, size);
  cairo_surface_t* surface = kit::DecodeImageSurface(bytes);
  const std::optional<kit::ArgbImage> straight = kit::DecodeImageArgb(bytes);
  // Both decode an image to the same size, never beyond the limit; only
  // cairo refuses sides above 32767 pixels.
  if (surface != nullptr && !straight) __builtin_trap();
  if (straight && straight->pixels.size() != static_cast<size_t>(straight->width) * straight->height) __builtin_trap();
  if (surface != nullptr) {
    const long long pixels =
        static_cast<long long>(cairo_image_surface_get_width(surface)) * cairo_image_surface_get_height(surface);
    if (cairo_image_surface_get_width(surface) != straight->width || pixels > kit::kLargestImagePixels ||
        straight->pixels.size() != static_cast<size_t>(pixels)) {
      __builtin_trap();
    }
    cairo_surface_destroy(surface);
  }
  return 0;
}
