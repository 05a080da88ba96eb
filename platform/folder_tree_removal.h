#pragma once

#include <string>
#include <vector>

#include "platform/folder_handle.h"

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

struct HeldFolderRemoval {
  std::vector<FolderRemovalFailure> failures;
  // `path` no longer names the held folder (another entry took its name, or
  // none is there): the name was left as it is, and so was the folder.
  bool name_lost = false;
};

// Deletes what the open `folder` holds, walking it as RemoveFolderTree does,
// then the folder itself by its name `path` only while that name still names
// it (the same device and inode). Whatever someone put at the name meanwhile
// (another folder renamed there) is never entered or deleted. The folders
// above `path` may be links.
HeldFolderRemoval RemoveHeldFolderTree(const FolderHandle& folder, const std::string& path);

}  // namespace platform
