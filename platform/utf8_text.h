#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as every part of the program writes it. Header-only: the download
// engine uses it too, and links no library of the program's own.
namespace platform {

// The longest sequence EncodeUtf8 writes.
inline constexpr size_t kMaxUtf8Bytes = 4;

// Writes `code` (at most 0x10FFFF; a surrogate is written as it stands) at
// `out`, which has room for kMaxUtf8Bytes; the bytes written.
inline size_t EncodeUtf8(char32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

inline void AppendUtf8(std::string& out, char32_t code) {
  char bytes[kMaxUtf8Bytes];
  out.append(bytes, EncodeUtf8(code, bytes));
}

// The length of the well-formed UTF-8 sequence at `pos` (1 to 4), or 0 when
// the bytes there do not form one: overlong forms, surrogates, code points
// above U+10FFFF and a sequence cut short by the end are refused, as is a
// `pos` at or past the end.
inline size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // below it, an overlong form
    if (lead == 0xED) high = 0x9F;  // above it, a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // below it, an overlong form
    if (lead == 0xF4) high = 0x8F;  // above it, beyond U+10FFFF
  } else {
    return 0;
  }
  if (length > text.size() - pos) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((byte(pos + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Whether the whole text is well-formed UTF-8 (a NUL byte is a character).
inline bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace platform
