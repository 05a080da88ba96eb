/*
 * Checks an address's scheme by case-insensitive prefix, and extracts only the scheme for logging
 * by validating the text before the first colon.
 */
#include "app/ui/login/http_address.h"

#include "platform/ascii_case.h"

namespace app {
namespace {

constexpr size_t kLongestLoggedScheme = 32;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeCharacter(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool IsHttpAddress(std::string_view address) {
  return platform::StartsWithIgnoringAsciiCase(address, "http://") ||
         platform::StartsWithIgnoringAsciiCase(address, "https://");
}

std::string AddressSchemeForLog(std::string_view address) {
  const size_t colon = address.find(':');
  // No colon, a colon first, or more than 32 characters before it all give "(none)".
  if (colon == std::string_view::npos || colon == 0 || colon > kLongestLoggedScheme) return "(none)";
  const std::string_view scheme = address.substr(0, colon);
  if (!IsAsciiLetter(scheme.front())) return "(none)";
  for (char c : scheme) {
    if (!IsSchemeCharacter(c)) return "(none)";
  }
  // "javascript:alert(1)" gives "javascript"; "1x:y" gives "(none)" because a scheme must start
  // with a letter.
  return std::string(scheme);
}

}  // namespace app
