#pragma once

#include <string>
#include <string_view>

namespace framework {

// The launcher's file name as the repository names it comes from the network
// and becomes a path the program later starts. It is accepted only as a name
// relative to the install folder that stays inside it: a backslash counts as
// a separator and becomes '/' first; then the name must not be empty, must
// not start with '/', must not end with a separator (that names a folder),
// must have no ".." component and no control character. True with the
// '/'-separated name in `checked`; false (and `checked` untouched) otherwise.
bool CheckKeyFileName(std::string_view name, std::string& checked);

}  // namespace framework
