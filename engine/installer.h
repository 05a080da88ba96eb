#pragma once

#include <string>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/session_control.h"

// Phase 4: puts the verified files of the staging folder into place, applies
// the install script and removes the staging folder.
namespace engine {

struct InstallFolders {
  std::string game;      // the install folder
  std::string launcher;  // the launcher's folder
  std::string staging;   // inside the install folder
};

struct InstallOutcome {
  ErrorCode error = kErrorNone;
  std::string why;
  bool stopped = false;
};

// A plain file is moved into place after its size is checked; a compressed
// one is inflated into place and hashed while it is. Then the script's
// registry entries are written and its executables get their execute bits.
InstallOutcome InstallFiles(const std::vector<FileEntry>& files, const InstallFolders& folders,
                            const std::string& install_script, const SessionControl& control);

// The folder of `entry` among `folders`.
const std::string& RootFolder(const FileEntry& entry, const InstallFolders& folders);

}  // namespace engine
