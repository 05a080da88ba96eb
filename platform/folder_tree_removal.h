#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry that could not be deleted, with the system's error code.
struct FolderRemovalFailure {
  std::string path;
  int error = 0;
};

// Deletes `folder` with every file and folder below it, as far as it can: an
// entry that cannot be deleted stays, and so do the folders holding it.
// Symbolic links are deleted as links and never followed, so nothing outside
// the folder is touched; the same holds for `folder` itself when it is a link.
// The walk goes through open folder handles and opens every folder without
// following links, so a folder swapped for a link while the walk runs is
// deleted as a link, not entered. A folder that does not exist is nothing to
// delete. Returns what could not be deleted.
std::vector<FolderRemovalFailure> RemoveFolderTree(const std::string& folder);

}  // namespace platform
