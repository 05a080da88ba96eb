/*
 * Points ORBWELD_STATE_DIR and the XDG config and data homes at folders inside one TempFolder for
 * the object's lifetime, and afterwards puts the XDG variables back as they were.
 */
#include "common/state_folder.h"

#include <stdlib.h>

namespace {

// Returns the old value, or nothing when it was unset, so that Restore can either set it again or
// unset it.
std::optional<std::string> Redirect(const char* name, const std::string& value) {
  const char* old = getenv(name);
  std::optional<std::string> kept;
  if (old != nullptr) kept = old;
  setenv(name, value.c_str(), 1);
  return kept;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

// temp_ is declared before path_, so it already exists when path_ is built from it.
ScopedStateFolder::ScopedStateFolder() : path_(temp_.Path("state")) {
  setenv("ORBWELD_STATE_DIR", path_.c_str(), 1);
  old_config_home_ = Redirect("XDG_CONFIG_HOME", temp_.Path("config"));
  old_data_home_ = Redirect("XDG_DATA_HOME", temp_.Path("data"));
}

ScopedStateFolder::~ScopedStateFolder() {
  // The state variable is always unset afterwards, whatever it held before.
  unsetenv("ORBWELD_STATE_DIR");
  Restore("XDG_CONFIG_HOME", old_config_home_);
  Restore("XDG_DATA_HOME", old_data_home_);
}
