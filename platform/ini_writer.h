#pragma once

#include <string>

namespace platform {

// Sets `key` of `section` in the INI file `file` to `value`, with the naming
// rules of ini_file.h (names compare without regard to ASCII case): the
// first line of the key in the first matching section is replaced; a missing
// key is added at the end of that section; a missing section is added at the
// end of the file; a missing file is created (its folder must exist). Every
// other line is kept as it was. The file is replaced as a whole through
// ReplaceFileContent, so a failure leaves it as before. False on failure, or
// when a name or the value holds a line break (it would become another line).
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace platform
