#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Texts read out of the fixed arrays of the session parameter block. A text
// must end with a zero inside its array: one that fills the array to the end
// was cut by its writer, and a cut address or script is refused, never used.
namespace engine {

// The UTF-8 text of a UTF-16 array; unpaired surrogates become U+FFFD.
std::optional<std::string> ReadUtf16Field(const char16_t* units, size_t capacity);

// The 8-bit text of an array, as it stands.
std::optional<std::string> ReadByteField(const char* bytes, size_t capacity);

}  // namespace engine
