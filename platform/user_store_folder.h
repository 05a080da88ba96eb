#pragma once

#include <string>

// The per-user folder where our stand-ins for system stores (registry,
// firewall) keep their files: $ORBWELD_STATE_DIR when set (tests point it at
// a folder of their own), else $XDG_CONFIG_HOME/orbweld-downloader, else
// $HOME/.config/orbweld-downloader. Created on demand.
namespace platform {

std::string UserStoreFolder();

}  // namespace platform
