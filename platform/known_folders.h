#pragma once

#include <string>

namespace platform {

// The user's configuration folder, where programs keep their settings and
// caches in place of the roaming application data folder: $XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config; empty when no home is known.
std::string UserConfigFolder();

// The user's data folder, in place of the machine-wide application data
// folder (the program runs unprivileged): $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share; empty when no home is known.
std::string UserDataFolder();

}  // namespace platform
