/*
 * Turns zero-ended fixed arrays into strings: each reader looks for the zero within capacity and
 * refuses an array without one. ReadUtf16Field then joins surrogate pairs into code points, and
 * ReadByteField copies bytes as they stand.
 */
#include "engine/block_text.h"

#include <cstdint>

#include "platform/utf8_text.h"

namespace engine {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> ReadUtf16Field(const char16_t* units, size_t capacity) {
  size_t length = 0;
  while (length < capacity && units[length] != 0) ++length;
  // No zero within capacity means the text was cut; a capacity of 0 is refused the same way.
  if (length == capacity) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(units[i + 1])) {
      // For example, D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      platform::AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // A lone half, including a high one at the end, becomes U+FFFD.
      platform::AppendUtf8(out, 0xFFFD);
    } else {
      platform::AppendUtf8(out, unit);
    }
  }
  return out;
}

std::optional<std::string> ReadByteField(const char* bytes, size_t capacity) {
  size_t length = 0;
  while (length < capacity && bytes[length] != 0) ++length;
  if (length == capacity) return std::nullopt;
  return std::string(bytes, length);
}

}  // namespace engine
