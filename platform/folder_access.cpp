/*
 * Checks whether the process's effective ids may read, write and search a folder.
 */
#include "platform/folder_access.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// An empty path gives false without a system call; AT_EACCESS makes faccessat judge by the
// effective ids rather than the real ones.
bool HasFolderAccess(const std::string& path) {
  return !path.empty() && faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace platform
