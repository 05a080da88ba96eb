/*
 * Turns a Range header into one ByteRange clipped to the file's size, in either the
 * "bytes=first-last" or the "bytes=-N" form. `range` is written only when the answer is kPart.
 */
#include "tools/publisher/byte_range.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace publisher {
namespace {

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Only an unbroken run of decimal digits is accepted; empty text, a sign, spaces, trailing
  // characters or overflow give nullopt.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

RangeAnswer ResolveRange(std::string_view header, uint64_t size, ByteRange& range) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return RangeAnswer::kWhole;
  const std::string_view spec = header.substr(kUnit.size());
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return RangeAnswer::kWhole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  if (first_text.empty()) {  // the last N bytes
    const std::optional<uint64_t> suffix = Number(last_text);
    if (!suffix) return RangeAnswer::kWhole;
    if (*suffix == 0 || size == 0) return RangeAnswer::kUnsatisfiable;
    // "bytes=-500" on a 200-byte file gives first 0, length 200.
    range.length = std::min(*suffix, size);
    range.first = size - range.length;
    return RangeAnswer::kPart;
  }
  const std::optional<uint64_t> first = Number(first_text);
  // An open end such as "bytes=100-" takes the largest value, so on a 1000-byte file the min below
  // yields 999 and the length is 900.
  const std::optional<uint64_t> last = last_text.empty() ? std::optional<uint64_t>(UINT64_MAX) : Number(last_text);
  // A reversed range such as "bytes=9-3" is ignored and the whole file is sent.
  if (!first || !last || *last < *first) return RangeAnswer::kWhole;
  if (*first >= size) return RangeAnswer::kUnsatisfiable;
  range.first = *first;
  range.length = std::min(*last, size - 1) - *first + 1;
  return RangeAnswer::kPart;
}

}  // namespace publisher
