#include "kit/graphics/image_decode.h"

// The decoder is built here with the formats skins, icons and head images
// come in, and nothing else: with every format built in, bytes without any
// signature are taken as a headerless image of another kind (a few bytes
// decode to thousands of pixels squared). Static, so that it never meets the
// decoder of the shared stb library in the link.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb_image.h>

#include <limits>

namespace kit {

unsigned char* DecodeImageRgba(std::string_view bytes, int& width, int& height) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0 || width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height > kLargestImagePixels) {
    return nullptr;
  }
  int decoded_width = 0, decoded_height = 0;
  unsigned char* rgba = stbi_load_from_memory(data, length, &decoded_width, &decoded_height, &channels, 4);
  if (rgba != nullptr && (decoded_width != width || decoded_height != height)) {
    stbi_image_free(rgba);
    return nullptr;
  }
  return rgba;
}

void ReleaseDecodedImage(unsigned char* rgba) { stbi_image_free(rgba); }

}  // namespace kit
