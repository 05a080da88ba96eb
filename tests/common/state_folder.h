#pragma once

#include <optional>
#include <string>

#include "common/temp_folder.h"

// Points the per-user stores (registry, firewall) at a folder of their own
// for the lifetime of the object, and the user's configuration and data
// folders (where launcher registration and the promote-id file write) at
// folders inside the same temporary folder, so that no test writes into the
// home of the user who runs it. The state folder does not exist yet, as on
// a first run: the stores create it when they need it.
class ScopedStateFolder {
 public:
  ScopedStateFolder();
  ~ScopedStateFolder();
  ScopedStateFolder(const ScopedStateFolder&) = delete;
  ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  TempFolder temp_;
  std::string path_;
  std::optional<std::string> old_config_home_;
  std::optional<std::string> old_data_home_;
};
