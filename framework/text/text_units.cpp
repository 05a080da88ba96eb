/*
 * Measures and cuts UTF-8 text in UTF-16 units or in bytes, all through one walker that steps over
 * whole characters. The walker asks the platform for each sequence's length and counts a four-byte
 * sequence as two units and any other as one. Both prefix functions stop at the first character
 * that would pass their limit, so every cut ends on a boundary. The Cut functions copy that prefix
 * and report whether bytes were dropped.
 */
#include "framework/text/text_units.h"

#include "platform/utf8_text.h"

namespace framework {

namespace {

// Walks the text character by character; `step` gets (bytes, units) and
// returns false to stop. Invalid bytes are single one-unit characters.
template <typename Step>
void WalkCharacters(std::string_view utf8, Step step) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t length = platform::Utf8SequenceLength(utf8, pos);
    // A zero length marks a byte that starts no valid sequence; stepping one byte keeps the loop
    // moving.
    if (length == 0) length = 1;
    // Only four-byte sequences lie beyond 16 bits and become a surrogate pair.
    size_t units = length == 4 ? 2 : 1;
    if (!step(pos, length, units)) return;
    pos += length;
  }
}

}  // namespace

size_t CountUtf16Units(std::string_view utf8) {
  size_t total = 0;
  WalkCharacters(utf8, [&](size_t, size_t, size_t units) {
    total += units;
    return true;
  });
  return total;
}

size_t PrefixBytesForUtf16Units(std::string_view utf8, size_t max_units) {
  size_t bytes = 0, units_used = 0;
  WalkCharacters(utf8, [&](size_t pos, size_t length, size_t units) {
    // For "a" plus a four-byte emoji and max_units 2: "a" uses 1 unit, the emoji would make 3, so
    // the walk stops and the result is 1 byte.
    if (units_used + units > max_units) return false;
    units_used += units;
    bytes = pos + length;
    return true;
  });
  return bytes;
}

size_t PrefixBytesForBytes(std::string_view utf8, size_t max_bytes) {
  size_t bytes = 0;
  WalkCharacters(utf8, [&](size_t pos, size_t length, size_t) {
    if (pos + length > max_bytes) return false;
    bytes = pos + length;
    return true;
  });
  return bytes;
}

std::string CutToUtf16Units(std::string_view utf8, size_t max_units, bool* cut) {
  size_t bytes = PrefixBytesForUtf16Units(utf8, max_units);
  if (cut != nullptr) *cut = bytes < utf8.size();
  return std::string(utf8.substr(0, bytes));
}

std::string CutToBytes(std::string_view utf8, size_t max_bytes, bool* cut) {
  size_t bytes = PrefixBytesForBytes(utf8, max_bytes);
  if (cut != nullptr) *cut = bytes < utf8.size();
  return std::string(utf8.substr(0, bytes));
}

}  // namespace framework
