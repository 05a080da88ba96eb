#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

// The fields of a record file's line (record_file.h): blank-separated, with
// numbers in plain decimal. Reading is strict, so that a line cut short or
// written by something else is refused rather than misread.
namespace engine::record_fields {

// The next field of `line` up to a blank, taken off its front.
inline std::string_view TakeField(std::string_view& line) {
  const size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  return field;
}

// True when all of `text` is the decimal digits of a `Number` (no sign, no
// blank, nothing after).
template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Appends the decimal digits of `number`.
template <typename Number>
void AppendNumber(std::string& text, Number number) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), number);
  text.append(digits, error == std::errc() ? end : digits);
}

}  // namespace engine::record_fields
