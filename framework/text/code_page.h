#pragma once

#include <optional>
#include <string>

namespace framework {

// Conversions between the locale's character set (the "ANSI" text of command
// lines and old files), UTF-8 and UTF-16. Each conversion stops at the first
// NUL of its input, as the text would end there in a C string. Invalid input
// becomes U+FFFD; the output is only written when the result is true.

bool AnsiToWide(const std::string& ansi, std::u16string& wide);
bool Utf8ToWide(const std::string& utf8, std::u16string& wide);
bool WideToUtf8(const std::u16string& wide, std::string& utf8);
bool AnsiToUtf8(const std::string& ansi, std::string& utf8);

// Owns the UTF-16 form of a NUL-terminated UTF-8 text; a null input gives a
// null text.
class Utf8ToWideHolder {
 public:
  explicit Utf8ToWideHolder(const char* utf8);
  const char16_t* get() const { return text_ ? text_->c_str() : nullptr; }

 private:
  std::optional<std::u16string> text_;
};

// Owns the UTF-8 form of a NUL-terminated UTF-16 text; a null input gives a
// null text.
class WideToUtf8Holder {
 public:
  explicit WideToUtf8Holder(const char16_t* wide);
  const char* get() const { return text_ ? text_->c_str() : nullptr; }

 private:
  std::optional<std::string> text_;
};

}  // namespace framework
