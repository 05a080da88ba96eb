/*
 * Picks the per-user store folder from the environment, falling back step by step, and tries to
 * create it before returning it.
 */
#include "platform/user_store_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string UserStoreFolder() {
  std::string folder = FromEnvironment("ORBWELD_STATE_DIR");
  if (folder.empty()) {
    std::string config = FromEnvironment("XDG_CONFIG_HOME");
    if (config.empty()) {
      std::string home = FromEnvironment("HOME");
      // When HOME is also unset or empty, this becomes "/tmp/.config".
      config = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    folder = config + "/orbweld-downloader";
  }
  std::error_code ignored;
  // Errors are ignored: the path is returned even when the folder could not be created.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace platform
