#include "framework/text/text_units.h"

namespace framework {

size_t Utf8SequenceLength(std::string_view utf8, size_t pos) {
  if (pos >= utf8.size()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned min_second = 0x80, max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;   // no overlong forms
    if (lead == 0xED) max_second = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (pos + length > utf8.size()) return 0;
  if (byte(pos + 1) < min_second || byte(pos + 1) > max_second) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

namespace {

// Walks the text character by character; `step` gets (bytes, units) and
// returns false to stop. Invalid bytes are single one-unit characters.
template <typename Step>
void WalkCharacters(std::string_view utf8, Step step) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t length = Utf8SequenceLength(utf8, pos);
    if (length == 0) length = 1;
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
