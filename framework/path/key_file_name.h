#pragma once

#include <string>
#include <string_view>

namespace framework {

// The launcher's file name as the repository names it comes from the network
// and becomes a path the program later starts, and a path the download
// engine's install script names. It is accepted only as a name relative to
// the install folder that stays inside it, by the same rule as the engine's
// (framework/path/relative_path.h): a backslash counts as a separator and
// becomes '/' first; then the name must not be empty, must not start or end
// with a separator, must have no ".", ".." or empty component and no control
// character. True with the '/'-separated name in `checked`; false (and
// `checked` untouched) otherwise.
bool CheckKeyFileName(std::string_view name, std::string& checked);

}  // namespace framework
