#pragma once

#include <cstddef>
#include <string>

#include "framework/text/format.h"

namespace framework {

// Bounded text operations for the program's fixed path buffers. A buffer holds
// kFixedBufferUnits UTF-16 units including its terminator, so a text fits when
// it converts to at most kFixedBufferUnits - 1 units. Texts are UTF-8.

inline constexpr size_t kFixedBufferUnits = 260;

// Copies `source` when it is not null and fits; otherwise false and the
// destination is left as it was.
bool SafeWcsCopy(std::string& destination, const char* source);

// Copies the first `count` units of `source` (fewer when the source is shorter,
// and never half a character). `count` must be 1 to kFixedBufferUnits - 1.
bool SafeWcsCopyN(std::string& destination, const char* source, size_t count);

// Appends `source` when the joined text still fits; otherwise false and the
// destination is left as it was.
bool SafeWcsCat(std::string& destination, const char* source);

// Formats into a buffer of `buffer_units` units. The buffer always receives
// what fitted; the result is true when everything fitted, and otherwise
// `accept_cut`. False without touching the buffer for a null format or a size
// below 1.
template <typename... Args>
bool SafeFormat(std::string& buffer, size_t buffer_units, bool accept_cut, const char* format,
                const Args&... args) {
  if (format == nullptr || buffer_units < 1) return false;
  BoundedText bounded = FormatBoundedUtf16(buffer_units, format, args...);
  buffer = std::move(bounded.text);
  return bounded.complete || accept_cut;
}

}  // namespace framework
