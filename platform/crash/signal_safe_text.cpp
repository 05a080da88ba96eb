/*
 * Formats numbers and converts UTF-8 path text to UTF-16LE using only the caller's buffers. The
 * number formatters build digits backwards in a small local array and check the size before
 * touching `out`, so a buffer that is too small is left unchanged. The decoder validates one UTF-8
 * sequence at a time. The converter turns each invalid byte into U+FFFD and code points above the
 * 16-bit range into surrogate pairs.
 */
#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

size_t FormatHex(uint64_t value, size_t min_digits, const char* digits, char* out, size_t out_size) {
  // Sixteen digits hold any 64-bit value, and padding stops there too, so min_digits above 16
  // still gives 16 digits.
  char reversed[16];
  size_t count = 0;
  // A do-while, so zero yields one digit.
  do {
    reversed[count++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count < min_digits && count < sizeof(reversed)) reversed[count++] = '0';
  if (out_size < count + 1) return 0;
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  out[count] = '\0';
  return count;
}

// Decodes one UTF-8 sequence at text[0..length); 0 when it is not valid.
size_t DecodeUtf8(const unsigned char* text, size_t length, uint32_t* code_point) {
  unsigned char lead = text[0];
  size_t size;
  uint32_t value;
  uint32_t minimum;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // Each case sets the sequence length, the lead byte's payload bits and the smallest value that
    // length may encode.
    size = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (length < size) return 0;
  for (size_t i = 1; i < size; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. Example: C3 A9 gives 0x03<<6 |
  // 0x29 = 0xE9, which is accepted; C0 80 gives 0, below 0x80, which is rejected.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return size;
}

void PutUnit(uint8_t* out, uint16_t unit) {
  out[0] = static_cast<uint8_t>(unit & 0xFF);
  out[1] = static_cast<uint8_t>(unit >> 8);
}

}  // namespace

size_t FormatHexUpper(uint64_t value, size_t min_digits, char* out, size_t out_size) {
  return FormatHex(value, min_digits, "0123456789ABCDEF", out, out_size);
}

size_t FormatHexLower(uint64_t value, size_t min_digits, char* out, size_t out_size) {
  return FormatHex(value, min_digits, "0123456789abcdef", out, out_size);
}

size_t FormatDecimal(uint64_t value, char* out, size_t out_size) {
  // Twenty digits hold the largest 64-bit value.
  char reversed[20];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (out_size < count + 1) return 0;
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  out[count] = '\0';
  return count;
}

size_t TextLength(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

bool AppendText(char* out, size_t out_size, const char* text) {
  size_t used = TextLength(out);
  size_t extra = TextLength(text);
  if (used + extra + 1 > out_size) return false;
  // Copies the terminator too.
  for (size_t i = 0; i <= extra; ++i) out[used + i] = text[i];
  return true;
}

size_t Utf8ToUtf16Le(const char* text, size_t length, uint8_t* out, size_t out_size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    uint32_t code_point = 0xFFFD;
    size_t consumed = DecodeUtf8(bytes + read, length - read, &code_point);
    // An invalid or truncated sequence consumes just one byte, so each bad byte becomes its own
    // U+FFFD.
    if (consumed == 0) {
      code_point = 0xFFFD;
      consumed = 1;
    }
    size_t needed = code_point >= 0x10000 ? 4 : 2;
    // A character that does not fit ends the conversion; no partial pair is written.
    if (written + needed > out_size) break;
    if (code_point >= 0x10000) {
      // Example: U+1F600 leaves 0xF600, which gives the pair 0xD83D, 0xDE00.
      uint32_t offset = code_point - 0x10000;
      PutUnit(out + written, static_cast<uint16_t>(0xD800 + (offset >> 10)));
      PutUnit(out + written + 2, static_cast<uint16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      PutUnit(out + written, static_cast<uint16_t>(code_point));
    }
    written += needed;
    read += consumed;
  }
  return written;
}

}  // namespace platform
