#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace framework {

// Text is UTF-8 inside the program, but the limits of its fixed buffers and
// file formats are counted in UTF-16 code units. These functions measure and
// cut UTF-8 text in those units without ever splitting a character.
// A byte that does not start a valid sequence (platform::Utf8SequenceLength)
// counts as one unit (it would become U+FFFD when converted).

// Number of UTF-16 code units the text converts to.
size_t CountUtf16Units(std::string_view utf8);

// Length in bytes of the longest prefix that holds at most `max_units`
// UTF-16 units and ends on a character boundary.
size_t PrefixBytesForUtf16Units(std::string_view utf8, size_t max_units);

// Length in bytes of the longest prefix of at most `max_bytes` bytes that ends
// on a character boundary.
size_t PrefixBytesForBytes(std::string_view utf8, size_t max_bytes);

// The text cut to at most `max_units` UTF-16 units; `cut` (when given) tells
// whether anything was dropped.
std::string CutToUtf16Units(std::string_view utf8, size_t max_units, bool* cut = nullptr);

// The text cut to at most `max_bytes` bytes on a character boundary.
std::string CutToBytes(std::string_view utf8, size_t max_bytes, bool* cut = nullptr);

}  // namespace framework
