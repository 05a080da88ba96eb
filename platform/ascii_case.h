#pragma once

#include <string>
#include <string_view>

// Comparisons that ignore the case of the ASCII letters only. Names in our
// files, archives and protocols are ASCII-insensitive whatever the user's
// locale says: the C library's case functions follow the locale and would let
// a Turkish or legacy-charset setting change which names match.
namespace platform {

constexpr char ToAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char16_t ToAsciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

std::string ToAsciiLowerCase(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// Whether `text` begins with `prefix`; the empty prefix always does. Here in
// the header, for the download engine too.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ToAsciiLower(text[i]) != ToAsciiLower(prefix[i])) return false;
  }
  return true;
}

// Whether `part` occurs anywhere in `text`; the empty part always does.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part);

}  // namespace platform
