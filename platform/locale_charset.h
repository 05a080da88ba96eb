#pragma once

#include <string>
#include <string_view>

// In place of the system's "ANSI" code page: the character set of the
// process's current locale (whatever setlocale made it; "ANSI_X3.4-1968",
// plain ASCII, until the program calls setlocale).
namespace platform {

// Name of the locale's character set, for example "UTF-8" or "ISO-8859-1".
std::string LocaleCharset();

// Converts `text` from `charset` to UTF-16. A byte sequence the character set
// does not define becomes U+FFFD, one per byte that cannot start a character.
// False only when the system has no converter for the character set.
bool ConvertToUtf16(std::string_view text, const std::string& charset, std::u16string& wide);

}  // namespace platform
