// .ico files as the window and tray icons are read from them (PNG entries and
// the reader's own bitmap parser). Each entry's image comes from the bytes
// its directory line declares and nothing else: the entry copied alone into a
// file of its own, ending exactly where its bytes end (so that a read past
// them is an AddressSanitizer finding), decodes to the same image. Every image
// has as many pixels as its sides say, within the kit's limit; an icon asked
// for at a size is exactly that size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "kit/graphics/icon_file.h"
#include "kit/graphics/image_decode.h"

namespace {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kEntryBytes = 16;

uint32_t ReadLittleEndian(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutLittleEndian(char* out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool SameImage(const kit::IconImage& a, const kit::IconImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

void CheckShape(const kit::IconImage& image) {
  if (image.width <= 0 || image.height <= 0) __builtin_trap();
  const long long pixels = static_cast<long long>(image.width) * image.height;
  if (pixels > kit::kLargestImagePixels || image.pixels.size() != static_cast<size_t>(pixels)) __builtin_trap();
}

// The image of entry `index` decoded from a file that holds that entry alone;
// nothing when the entry's bytes lie outside the file or do not decode.
std::optional<kit::IconImage> DecodeAlone(std::string_view bytes, size_t index) {
  const size_t entry = kHeaderBytes + index * kEntryBytes;
  const size_t length = ReadLittleEndian(bytes, entry + 8, 4);
  const size_t offset = ReadLittleEndian(bytes, entry + 12, 4);
  if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
  const size_t size = kHeaderBytes + kEntryBytes + length;
  // Exactly this many bytes, so that the sanitizer sees a read past the end.
  const std::unique_ptr<char[]> file(new char[size]);
  PutLittleEndian(file.get(), 0, 2);
  PutLittleEndian(file.get() + 2, 1, 2);
  PutLittleEndian(file.get() + 4, 1, 2);
  for (size_t i = 0; i < 8; ++i) file[kHeaderBytes + i] = bytes[entry + i];
  PutLittleEndian(file.get() + kHeaderBytes + 8, static_cast<uint32_t>(length), 4);
  PutLittleEndian(file.get() + kHeaderBytes + 12, static_cast<uint32_t>(kHeaderBytes + kEntryBytes), 4);
  for (size_t i = 0; i < length; ++i) file[kHeaderBytes + kEntryBytes + i] = bytes[offset + i];
  std::vector<kit::IconImage> images = kit::DecodeIconImages({file.get(), size});
  if (images.size() > 1) __builtin_trap();
  if (images.empty()) return std::nullopt;
  return std::move(images.front());
}

size_t EntryCount(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || ReadLittleEndian(bytes, 0, 2) != 0 || ReadLittleEndian(bytes, 2, 2) != 1) {
    return 0;
  }
  const size_t count = ReadLittleEndian(bytes, 4, 2);
  return bytes.size() < kHeaderBytes + count * kEntryBytes ? 0 : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = FuzzBytes(data, size);
  const std::vector<kit::IconImage> images = kit::DecodeIconImages(bytes);
  size_t next = 0;
  for (size_t i = 0, count = EntryCount(bytes); i < count; ++i) {
    const std::optional<kit::IconImage> alone = DecodeAlone(bytes, i);
    if (!alone) continue;
    if (next >= images.size() || !SameImage(*alone, images[next])) __builtin_trap();
    ++next;
  }
  if (next != images.size()) __builtin_trap();
  for (const kit::IconImage& image : images) CheckShape(image);

  for (const int side : {16, 48}) {
    const std::optional<kit::IconImage> icon = kit::DecodeIcon(bytes, side);
    if (!icon) continue;
    CheckShape(*icon);
    if (icon->width != side || icon->height != side) __builtin_trap();
  }
  return 0;
}
