/*
 * Decides whether a path lies in a desktop trash folder. The candidates are the user's own trash
 * (from $XDG_DATA_HOME or $HOME), or ".Trash-<uid>" or ".Trash" right below any mount point.
 * Matching is done by whole path components.
 */
#include "platform/trash_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/mount_points.h"

namespace platform {

namespace {

// Whether `path` is `folder` or lies below it, by whole components.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  // With folder "/a", "/a/b" matches but "/ab" does not; a folder ending in '/' needs no separator
  // check. An empty folder never matches.
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

std::string JoinBelow(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string UserTrashFolder() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only absolute values are taken; a relative or unset one falls through to HOME.
  if (data_home != nullptr && data_home[0] == '/') return JoinBelow(data_home, "Trash");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return JoinBelow(JoinBelow(home, ".local/share"), "Trash");
  // Empty means no user trash, which IsAtOrBelow then never matches.
  return {};
}

bool IsInTrashFolder(const std::string& path, const std::string& user_trash,
                     const std::vector<std::string>& mount_points, unsigned uid) {
  if (IsAtOrBelow(path, user_trash)) return true;
  // For uid 1000 this is ".Trash-1000".
  const std::string own_name = ".Trash-" + std::to_string(uid);
  for (const std::string& mount : mount_points) {
    if (IsAtOrBelow(path, JoinBelow(mount, own_name)) || IsAtOrBelow(path, JoinBelow(mount, ".Trash"))) return true;
  }
  return false;
}

bool IsInTrashFolder(const std::string& path) {
  std::vector<std::string> mount_points;
  for (const MountPoint& mount : ReadMountPoints()) mount_points.push_back(mount.path);
  // The effective uid is used, since that is the user whose files are written.
  return IsInTrashFolder(path, UserTrashFolder(), mount_points, static_cast<unsigned>(geteuid()));
}

}  // namespace platform
