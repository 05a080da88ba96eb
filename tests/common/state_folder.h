#pragma once

#include <string>

#include "common/temp_folder.h"

// Points the per-user stores (registry, firewall) at a folder of their own
// for the lifetime of the object. The folder does not exist yet, as on a
// first run: the stores create it when they need it.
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
};
