/*
 * Implements the ASCII-only case helpers with the header's ToAsciiLower. Each unit is mapped on
 * its own, so only A to Z change, and every other byte or UTF-16 unit must match exactly.
 */
#include "platform/ascii_case.h"

#include <algorithm>

namespace platform {
namespace {

template <typename Unit>
bool SameUnits(Unit a, Unit b) {
  return ToAsciiLower(a) == ToAsciiLower(b);
}

}  // namespace

std::string ToAsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToAsciiLower(c);
  return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal returns false when the lengths differ, so it never reads
  // past the end of the shorter view.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameUnits<char>);
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameUnits<char16_t>);
}

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part) {
  // std::search returns text.begin() for an empty part, which equals text.end() when text is also
  // empty, so the empty check keeps that case true.
  return std::search(text.begin(), text.end(), part.begin(), part.end(), SameUnits<char>) != text.end() ||
         part.empty();
}

}  // namespace platform
