#pragma once

#include <cstddef>
#include <string>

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

}  // namespace platform
