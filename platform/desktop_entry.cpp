/*
 * Builds desktop entry text. QuoteExecArgument quotes one Exec argument, DesktopExecValue joins
 * the quoted arguments and passes the whole line through EscapeDesktopString, and DesktopEntryText
 * writes the already escaped key-value pairs under the group header.
 */
#include "platform/desktop_entry.h"

#include <string_view>

#include "platform/utf8_text.h"

namespace platform {

namespace {

// The characters the format reserves in an argument outside quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// The characters that keep a meaning inside double quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// Bytes below 0x20 and DEL count as control; every byte of a multi-byte UTF-8 character is 0x80 or
// more, so such characters pass.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string DoublePercents(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string QuoteExecArgument(const std::string& argument) {
  // The empty argument fails the first test, so it takes the quoting branch and comes out as two
  // quotes.
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) return DoublePercents(argument);
  std::string quoted = "\"";
  // Percents are doubled before the escaping: "$5%" becomes "\$5%%" inside the quotes.
  for (char c : DoublePercents(argument)) {
    if (kEscapedInQuotes.find(c) != std::string_view::npos) quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::optional<std::string> DesktopExecValue(const std::vector<std::string>& arguments, const std::string& field_code) {
  if (arguments.empty() || arguments[0].empty()) return std::nullopt;
  std::string line;
  for (const std::string& argument : arguments) {
    // One bad argument rejects the whole line rather than being dropped.
    if (HasControlCharacter(argument) || !IsUtf8(argument)) return std::nullopt;
    if (!line.empty()) line.push_back(' ');
    line += QuoteExecArgument(argument);
  }
  if (!field_code.empty()) line += " " + field_code;
  // The value escapes then double every quoting backslash: the argument a\b is quoted as "a\\b"
  // and stored as "a\\\\b".
  return EscapeDesktopString(line);
}

std::optional<std::string> EscapeDesktopString(const std::string& text) {
  if (!IsUtf8(text)) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a leading blank needs "\s"; blanks further in survive the reader's trimming.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
        out.push_back(c);
    }
  }
  return out;
}

std::string DesktopEntryText(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  return text;
}

}  // namespace platform
