#pragma once

#include <optional>
#include <string>

namespace platform {

// A new random GUID in its braced registry form of 38 characters
// ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal), taken
// from the system's random source; nothing when that source cannot be read.
std::optional<std::string> NewBracedGuid();

}  // namespace platform
