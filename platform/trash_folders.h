#pragma once

#include <string>
#include <vector>

namespace platform {

// The user's own trash folder of the desktop: "Trash" in $XDG_DATA_HOME, else
// in ~/.local/share; empty when neither can be found.
std::string UserTrashFolder();

// Whether `path` is or lies inside a trash folder of the desktop: the user's
// own (`user_trash`), or ".Trash-<uid>" or ".Trash" right below one of
// `mount_points`.
bool IsInTrashFolder(const std::string& path, const std::string& user_trash,
                     const std::vector<std::string>& mount_points, unsigned uid);

// The same with this user's trash, mount table and id.
bool IsInTrashFolder(const std::string& path);

}  // namespace platform
