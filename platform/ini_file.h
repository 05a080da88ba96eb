#pragma once

#include <optional>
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

// A whole INI file read once, for a reader that looks many values up in it
// (the same rules as above; later changes of the file are not seen).
class IniDocument {
 public:
  // A missing or unreadable file gives a document without sections.
  static IniDocument Read(const std::string& file);

  // The value, or nothing for a missing section or key.
  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;

 private:
  std::string text_;
};

}  // namespace platform
