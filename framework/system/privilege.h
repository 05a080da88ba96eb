#pragma once

#include <string>

namespace framework {

// Enables a named privilege of the process ("SeCreateGlobalPrivilege"); true
// only when the process holds it and it is now enabled.
bool EnablePrivilege(const std::string& name);

}  // namespace framework
