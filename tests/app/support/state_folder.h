#pragma once

#include "app/support/temp_folder.h"

// Points the per-user stores (registry, firewall) at a fresh folder for the
// lifetime of the object.
class ScopedStateFolder {
 public:
  ScopedStateFolder();
  ~ScopedStateFolder();
  const std::string& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
};
