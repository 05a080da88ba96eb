#pragma once

#include <cstddef>
#include <string>

namespace framework {

// A deliberately simple UTF-8 reader that yields one 16-bit unit per sequence.
// It does not validate continuation bytes, does not form surrogate pairs, and
// keeps only the low 16 bits of longer sequences; it exists for the ASCII
// section and key names of the debug settings file, where those limits do not
// matter. Use Utf8ToWide for real text.

// Decodes the sequence at `position` into `unit` and moves `position` past it.
// False, with nothing changed, when `position` is at or past the end of the
// text or the sequence would run past it.
bool DecodeUtf8Sequence(const std::string& text, size_t& position, char16_t& unit);

// Decodes the whole text; false, with `wide` unchanged, when a sequence fails.
bool DecodeUtf8ToWide(const std::string& text, std::u16string& wide);

}  // namespace framework
