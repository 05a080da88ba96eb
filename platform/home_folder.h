#pragma once

#include <string>

namespace platform {

// The user's home folder: $HOME when it is an absolute path, else the home
// of the account database; empty when neither is known.
std::string HomeFolder();

}  // namespace platform
