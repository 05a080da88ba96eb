/*
 * Parses skin attribute text into bools, bounded integers, colours, sizes and rectangles. Every
 * reader trims spaces and tabs and refuses any text it cannot read whole. The multi-number forms
 * split at commas and pass each part through ParseInt, so they share its bounds.
 */
#include "kit/graphics/attribute_values.h"

#include <charconv>
#include <vector>

namespace kit {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Every comma-separated part must be a number and the count must be exact: "1, 2" gives a size,
// but "1,2,3" and "1,,2" give nothing.
std::optional<std::vector<int>> ParseInts(std::string_view text, size_t count) {
  std::vector<int> values;
  while (true) {
    const size_t comma = text.find(',');
    const auto value = ParseInt(text.substr(0, comma));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

}  // namespace

std::optional<bool> ParseBool(std::string_view text) {
  text = Trim(text);
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<int> ParseInt(std::string_view text) {
  text = Trim(text);
  // from_chars accepts a minus but not a plus, so a leading plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12px" fails; an empty text or a lone "+" also fails.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // A value past the bound, such as 200000, is refused just like an unreadable one.
  if (value > kLargestSkinNumber || value < -kLargestSkinNumber) return std::nullopt;
  return value;
}

std::optional<int> ParseFontSize(std::string_view text) {
  const std::optional<int> size = ParseInt(text);
  return size && *size >= 1 && *size <= kLargestFontSize ? size : std::nullopt;
}

std::optional<Color> ParseColor(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() != '#') return std::nullopt;
  text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Six digits get an opaque alpha: "#336699" gives 0xFF336699.
  return text.size() == 6 ? (0xFF000000u | value) : value;
}

std::optional<Size> ParseSize(std::string_view text) {
  const auto values = ParseInts(text, 2);
  if (!values) return std::nullopt;
  return Size{(*values)[0], (*values)[1]};
}

std::optional<Rect> ParseRect(std::string_view text) {
  const auto values = ParseInts(text, 4);
  if (!values) return std::nullopt;
  return Rect{(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
}

}  // namespace kit
