#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A SHA-256 digest is kept and compared as its 32 bytes; its text (64
// lower-case hex digits) exists only where it is stored as text: the list
// the server sends, the record lines, and the text the staging names are
// derived from.
namespace engine {

// Half the room of its text, and no allocation per file.
using Sha256Digest = std::array<uint8_t, 32>;

// Whether `text` holds only lower-case hex digits (the empty text does).
inline bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The lower-case hex text of `digest`.
inline std::string Sha256Text(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// The digest of a text of 64 lower-case hex digits; false for any other text.
inline bool ReadSha256Text(std::string_view text, Sha256Digest& digest) {
  if (text.size() != 2 * digest.size() || !IsLowerHex(text)) return false;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
  }
  return true;
}

}  // namespace engine
