#pragma once

#include <string>

// Reading INI files with the profile-string rules the program's settings
// files were written for:
// - section and key names compare without regard to case (ASCII);
// - a missing file, section or key gives the caller's default;
// - a key that is present with an empty value gives the empty text;
// - names and values are trimmed of surrounding blanks, and one pair of
//   matching quotes around a value is removed;
// - lines starting with ';' are comments; the first of two equal keys wins.
// Files are UTF-8 (a byte-order mark is skipped).
namespace platform {

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback);

// The value's leading decimal number (blanks and a sign allowed before the
// digits; text without digits reads as 0). A missing or empty value gives the
// default.
int ReadProfileInt(const std::string& file, const std::string& section,
                   const std::string& key, int fallback);

}  // namespace platform
