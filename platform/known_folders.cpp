#include "platform/known_folders.h"

#include <cstdlib>

#include "platform/home_folder.h"

namespace platform {

namespace {

// The folder named by `variable` when it is absolute (the base directory
// rules ignore a relative one), else `below_home` in the home folder.
std::string BaseFolder(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + below_home;
}

}  // namespace

std::string UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserDataFolder() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

}  // namespace platform
