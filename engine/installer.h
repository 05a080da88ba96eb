#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/installed_record.h"
#include "engine/session_control.h"
#include "engine/staging_folder.h"
#include "engine/staging_names.h"

// Phase 4: puts the verified files of the staging folder into place, applies
// the install script and removes the staging folder. Each file is entered in
// the installed-file record before it is moved into place, so that a later
// session knows it is there (installed_record.h).
namespace engine {

struct InstallFolders {
  std::string game;      // the install folder
  std::string launcher;  // the launcher's folder
};

struct InstallOutcome {
  ErrorCode error = kErrorNone;
  std::string why;
  bool stopped = false;

  static InstallOutcome Failure(ErrorCode error, std::string why) { return {error, std::move(why), false}; }
  static InstallOutcome Stopped() { return {kErrorNone, {}, true}; }
};

// For each listed file, whether an earlier session moved it into place and
// it is still there as it was then (the record and the file on disk agree).
std::vector<bool> FindInstalledFiles(const std::vector<FileEntry>& files, const InstallFolders& folders,
                                     const InstalledRecord& record);

// A plain file is moved into place after its size is checked; a compressed
// one is inflated into place and hashed while it is; files marked in
// `installed` are left as they are. Then the script's registry entries are
// written and its executables get their execute bits. A stop request is
// honoured within one piece of a file being inflated; that file is then not
// installed.
InstallOutcome InstallFiles(const std::vector<FileEntry>& files, const StagingNames& names,
                            const std::vector<bool>& installed, const InstallFolders& folders,
                            const StagingFolder& staging, InstalledRecord& record, const std::string& install_script,
                            const SessionControl& control);

}  // namespace engine
