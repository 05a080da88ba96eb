/*
 * Decodes UTF-8 into one 16-bit unit per sequence, judging the length by the lead byte alone.
 * DecodeUtf8ToWide repeats DecodeUtf8Sequence and builds into a local string, so a failure leaves
 * the output untouched.
 */
#include "framework/text/utf8_decoder.h"

#include <cstdint>

namespace framework {

namespace {

size_t SequenceLength(unsigned char lead) {
  // The longest pattern is tested first because each pattern contains the bits of the shorter
  // ones; a continuation byte (0x80 to 0xBF) falls through to 1.
  if ((lead & 0xFC) == 0xFC) return 6;
  if ((lead & 0xF8) == 0xF8) return 5;
  if ((lead & 0xF0) == 0xF0) return 4;
  if ((lead & 0xE0) == 0xE0) return 3;
  if ((lead & 0xC0) == 0xC0) return 2;
  return 1;
}

// The last three bytes of a sequence of three or more, kept to 16 bits.
char16_t LastThreeBytes(uint32_t first, uint32_t second, uint32_t third) {
  return static_cast<char16_t>((first << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
}

}  // namespace

bool DecodeUtf8Sequence(const std::string& text, size_t& position, char16_t& unit) {
  if (position >= text.size()) return false;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[position + i])); };
  size_t length = SequenceLength(static_cast<unsigned char>(byte(0)));
  // Checked before any byte is read, so byte() never reads past the end.
  if (length > text.size() - position) return false;
  switch (length) {
    case 1:
      // The byte is sign-extended, so 0x9F gives 0xFF9F, not 0x009F.
      unit = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(byte(0))));
      break;
    case 2:
      unit = static_cast<char16_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
      break;
    default:
      // For E2 82 AC: (0xE2 << 12) | (0x02 << 6) | 0x2C = 0xE20AC, which the 16-bit cast reduces
      // to 0x20AC.
      unit = LastThreeBytes(byte(length - 3), byte(length - 2), byte(length - 1));
      break;
  }
  position += length;
  return true;
}

bool DecodeUtf8ToWide(const std::string& text, std::u16string& wide) {
  std::u16string result;
  size_t position = 0;
  while (position < text.size()) {
    char16_t unit = 0;
    if (!DecodeUtf8Sequence(text, position, unit)) return false;
    result.push_back(unit);
  }
  wide = std::move(result);
  return true;
}

}  // namespace framework
