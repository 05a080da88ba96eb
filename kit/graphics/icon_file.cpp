/*
 * Decodes .ico files by reading the 6-byte header and the 16-byte directory entries, all
 * little-endian through Read. Each entry is decoded either as PNG through DecodeImageArgb or as a
 * headerless bitmap with its 1-bit mask. DecodeIcon picks one entry by width with DrawsBetter,
 * decodes only that entry, and resizes it to a square. DecodeIconImages instead decodes every
 * entry at its own size, so NearestLargerImage can apply the same preference once a drawing knows
 * its side.
 */
#include "kit/graphics/icon_file.h"

#include <stb_image_resize.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "kit/graphics/image_decode.h"

namespace kit {
namespace {

// Gives the little-endian value of `width` bytes (at most 4) starting at `at`; bytes 01 02 give
// 0x0201. It checks no bounds, so callers must have checked the range.
uint32_t Read(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::optional<IconImage> DecodePng(std::string_view data) {
  std::optional<ArgbImage> decoded = DecodeImageArgb(data);
  if (!decoded) return std::nullopt;
  return IconImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

std::optional<IconImage> DecodeBitmap(std::string_view data) {
  if (data.size() < 40) return std::nullopt;
  const uint32_t header_size = Read(data, 0, 4);
  const int width = static_cast<int32_t>(Read(data, 4, 4));
  // A negative height field (top-down rows) becomes negative here and is refused below.
  const int height = static_cast<int32_t>(Read(data, 8, 4)) / 2;  // colour rows, then the mask rows
  const int bits = static_cast<int>(Read(data, 14, 2));
  const uint32_t compression = Read(data, 16, 4);
  uint32_t colours_used = Read(data, 32, 4);
  // Only uncompressed images up to 1024 on a side are taken.
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || compression != 0 || header_size < 40) {
    return std::nullopt;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  // The palette holds the header's used-colour count, else 2^bits entries; 4 bits with a count of
  // 0 gives 16 entries, 64 bytes.
  const size_t palette_count = bits <= 8 ? (colours_used != 0 ? colours_used : (1u << bits)) : 0;
  const size_t palette_at = header_size;
  const size_t pixels_at = palette_at + palette_count * 4;
  // Rows are padded to 4 bytes. A 20-wide 24-bit row is (480 + 31) / 32 * 4 = 60 bytes, and its
  // mask row is 4.
  const size_t row_bytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t mask_row_bytes = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t mask_at = pixels_at + row_bytes * height;
  // A cut-short mask is tolerated and simply not applied, but every colour row must be present.
  const bool has_mask = mask_at + mask_row_bytes * height <= data.size();
  if (mask_at > data.size()) return std::nullopt;

  IconImage image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  // Set only by a 32-bit pixel with nonzero alpha, so a 32-bit image whose alpha bytes are all
  // zero falls back to its mask.
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    const size_t row = pixels_at + row_bytes * (height - 1 - y);  // rows are stored bottom-up
    for (int x = 0; x < width; ++x) {
      uint32_t argb = 0;
      if (bits == 32) {
        argb = Read(data, row + x * 4, 4);
        any_alpha = any_alpha || (argb >> 24) != 0;
      } else if (bits == 24) {
        argb = 0xFF000000u | Read(data, row + x * 3, 3);
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned byte = static_cast<unsigned char>(data[row + bit / 8]);
        // Indices are packed from the high bit down. At 4 bits, x = 1 starts at bit 4, and the
        // shift 8 - 4 - 4 = 0 takes the low nibble.
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= palette_count) return std::nullopt;
        argb = 0xFF000000u | (Read(data, palette_at + index * 4, 4) & 0xFFFFFF);
      }
      image.pixels[static_cast<size_t>(y) * width + x] = argb;
    }
  }
  // Without alpha of its own an image is shaped by its mask (a set bit is transparent).
  if (!any_alpha && has_mask) {
    for (int y = 0; y < height; ++y) {
      const size_t row = mask_at + mask_row_bytes * (height - 1 - y);
      for (int x = 0; x < width; ++x) {
        // Mask bits also run from the high bit down, one bit a pixel.
        const bool transparent = (static_cast<unsigned char>(data[row + x / 8]) >> (7 - x % 8)) & 1;
        uint32_t& pixel = image.pixels[static_cast<size_t>(y) * width + x];
        pixel = transparent ? 0 : (pixel | 0xFF000000u);
      }
    }
  } else if (!any_alpha) {
    // With no mask to go by, every pixel is made opaque.
    for (uint32_t& pixel : image.pixels) pixel |= 0xFF000000u;
  }
  return image;
}

// A same-size image is returned as a copy. Any other is resampled as four independent 8-bit
// channels into a size x size square, whatever its aspect ratio.
IconImage Resize(const IconImage& image, int size) {
  if (image.width == size && image.height == size) return image;
  IconImage sized{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size)};
  stbir_resize_uint8(reinterpret_cast<const unsigned char*>(image.pixels.data()), image.width, image.height, 0,
                     reinterpret_cast<unsigned char*>(sized.pixels.data()), size, size, 0, 4);
  return sized;
}

// Whether an image `width` wide draws a `side` icon better than one
// `best_width` wide: one at least as large as the side beats a smaller one,
// the smaller of two large enough and the larger of two too small win.
bool DrawsBetter(int width, int best_width, int side) {
  // For side 32: 48 beats 64, 24 beats 16, and 32 beats 16. Equal widths never win, so the earlier
  // entry stays.
  if (width >= side) return best_width < side || width < best_width;
  return best_width < side && width > best_width;
}

// The number of entries of an .ico file; 0 when it is none or is cut short.
size_t EntryCount(std::string_view bytes) {
  // Requires reserved field 0 and type 1, and the whole directory must fit in the bytes.
  if (bytes.size() < 6 || Read(bytes, 0, 2) != 0 || Read(bytes, 2, 2) != 1) return 0;
  const size_t count = Read(bytes, 4, 2);
  return bytes.size() < 6 + count * 16 ? 0 : count;
}

int EntryWidth(std::string_view bytes, size_t index) {
  // A width byte of 0 means 256.
  const int width = static_cast<unsigned char>(bytes[6 + index * 16]);
  return width == 0 ? 256 : width;
}

std::optional<IconImage> DecodeEntry(std::string_view bytes, size_t index) {
  const size_t entry = 6 + index * 16;
  const size_t length = Read(bytes, entry + 8, 4);
  const size_t offset = Read(bytes, entry + 12, 4);
  // The test is written as length > size - offset so that it cannot overflow.
  if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
  const std::string_view data = bytes.substr(offset, length);
  // Any entry not starting with the PNG signature is taken as a bitmap.
  return data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) ? DecodePng(data) : DecodeBitmap(data);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An unreadable file gives an empty string, which EntryCount turns into no entries.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<IconImage> DecodeIcon(std::string_view bytes, int size) {
  const size_t count = EntryCount(bytes);
  if (size <= 0 || count == 0) return std::nullopt;
  // Only the chosen entry is decoded; if it is damaged the call fails, even when another entry
  // would decode.
  size_t best = 0;
  for (size_t i = 1; i < count; ++i) {
    if (DrawsBetter(EntryWidth(bytes, i), EntryWidth(bytes, best), size)) best = i;
  }
  std::optional<IconImage> image = DecodeEntry(bytes, best);
  if (!image) return std::nullopt;
  return Resize(*image, size);
}

std::optional<IconImage> LoadIconFile(const std::string& path, int size) {
  return DecodeIcon(ReadWholeFile(path), size);
}

std::vector<IconImage> DecodeIconImages(std::string_view bytes) {
  std::vector<IconImage> images;
  // Entries that fail are skipped, so positions in the result need not match the directory.
  for (size_t i = 0, count = EntryCount(bytes); i < count; ++i) {
    if (std::optional<IconImage> image = DecodeEntry(bytes, i)) images.push_back(std::move(*image));
  }
  return images;
}

std::vector<IconImage> LoadIconImages(const std::string& path) { return DecodeIconImages(ReadWholeFile(path)); }

const IconImage* NearestLargerImage(const std::vector<IconImage>& images, int side) {
  const IconImage* best = nullptr;
  for (const IconImage& image : images) {
    // Only widths are compared; on equal widths the earlier image stays.
    if (best == nullptr || DrawsBetter(image.width, best->width, side)) best = &image;
  }
  return best;
}

}  // namespace kit
