/*
 * Converts text between UTF-8, UTF-16 and the locale's character set, and each conversion ends at
 * its input's first NUL. UTF-8 is decoded one sequence at a time, and each invalid byte becomes
 * U+FFFD. UTF-16 is encoded back with surrogate pairs joined and lone halves replaced by U+FFFD.
 * Locale text becomes UTF-8 by way of UTF-16. The holders run the UTF-8 and UTF-16 conversions on
 * C strings.
 */
#include "framework/text/code_page.h"

#include <string_view>

#include "platform/ascii_case.h"
#include "platform/locale_charset.h"
#include "platform/utf8_text.h"

namespace framework {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Any length other than 1 to 3 is taken as a four-byte sequence; the caller passes only lengths
// that Utf8SequenceLength reported as valid.
char32_t DecodeValidSequence(std::string_view utf8, size_t pos, size_t length) {
  auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[pos + i])); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

void AppendUtf16(char32_t code_point, std::u16string& out) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  // Worked example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D
  // and the low unit 0xDC00 + 0x200 = 0xDE00.
  code_point -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

bool IsUtf8Charset(const std::string& charset) {
  return platform::EqualsIgnoringAsciiCase(charset, "UTF-8") || platform::EqualsIgnoringAsciiCase(charset, "UTF8");
}

}  // namespace

bool Utf8ToWide(const std::string& utf8, std::u16string& wide) {
  std::string_view text = UpToNul(utf8);
  std::u16string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = platform::Utf8SequenceLength(text, pos);
    // A length of 0 marks the byte at pos as invalid: it becomes one U+FFFD and decoding resumes
    // at the very next byte, so a bad lead byte does not swallow the valid bytes after it.
    if (length == 0) {
      AppendUtf16(kReplacement, result);
      ++pos;
      continue;
    }
    AppendUtf16(DecodeValidSequence(text, pos, length), result);
    pos += length;
  }
  wide = std::move(result);
  return true;
}

bool WideToUtf8(const std::u16string& wide, std::string& utf8) {
  std::string result;
  result.reserve(wide.size());
  for (size_t i = 0; i < wide.size() && wide[i] != u'\0'; ++i) {
    char32_t unit = wide[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high half joins only with a low half right after it; 0xD83D then 0xDE00 rebuilds 0x1F600
    // and skips both units.
    if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      platform::AppendUtf8(result, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      platform::AppendUtf8(result, kReplacement);
    } else {
      platform::AppendUtf8(result, unit);
    }
  }
  utf8 = std::move(result);
  return true;
}

bool AnsiToWide(const std::string& ansi, std::u16string& wide) {
  std::string charset = platform::LocaleCharset();
  // A UTF-8 locale skips the platform converter. The result of the platform conversion is what
  // this returns.
  if (IsUtf8Charset(charset)) return Utf8ToWide(ansi, wide);
  return platform::ConvertToUtf16(UpToNul(ansi), charset, wide);
}

bool AnsiToUtf8(const std::string& ansi, std::string& utf8) {
  std::u16string wide;
  // The short-circuit leaves utf8 unchanged when the locale conversion fails.
  return AnsiToWide(ansi, wide) && WideToUtf8(wide, utf8);
}

Utf8ToWideHolder::Utf8ToWideHolder(const char* utf8) {
  // A null input leaves text_ empty, so get() returns nullptr rather than an empty string.
  if (utf8 == nullptr) return;
  std::u16string wide;
  Utf8ToWide(utf8, wide);
  text_ = std::move(wide);
}

WideToUtf8Holder::WideToUtf8Holder(const char16_t* wide) {
  if (wide == nullptr) return;
  std::string utf8;
  WideToUtf8(wide, utf8);
  text_ = std::move(utf8);
}

}  // namespace framework
