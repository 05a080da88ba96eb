#pragma once

#include <cstddef>
#include <cstdint>

// Text helpers that a fatal-signal handler may call: no allocation, no locks,
// no locale, only the caller's fixed buffers.
namespace platform {

// Writes `value` in upper-case hexadecimal into `out` (NUL-terminated).
// `min_digits` pads with leading zeros. Returns the number of digits written,
// 0 when `out` is too small.
size_t FormatHexUpper(uint64_t value, size_t min_digits, char* out, size_t out_size);

// The same in lower case.
size_t FormatHexLower(uint64_t value, size_t min_digits, char* out, size_t out_size);

// Writes `value` in decimal into `out` (NUL-terminated). Returns the number
// of digits written, 0 when `out` is too small.
size_t FormatDecimal(uint64_t value, char* out, size_t out_size);

// Length of a NUL-terminated text.
size_t TextLength(const char* text);

// Appends `text` to the NUL-terminated text in `out`; false (and `out`
// unchanged) when it does not fit.
bool AppendText(char* out, size_t out_size, const char* text);

// Converts `length` bytes of UTF-8 into UTF-16LE bytes at `out`; a byte that
// does not start a valid sequence becomes U+FFFD. Stops before a character
// that would not fit. Returns the number of bytes written (always even).
size_t Utf8ToUtf16Le(const char* text, size_t length, uint8_t* out, size_t out_size);

}  // namespace platform
