#pragma once

#include <string>

// Folders that only the current user may use. A folder in a place every user
// can write (the shared /tmp) may have been made beforehand by someone else,
// or be a link to somewhere else; such a folder must not be trusted.
namespace platform {

// True when `path` itself (not a link to it) is a folder owned by this
// process's user that no one else may enter (mode 0700).
bool IsPrivateFolder(const std::string& path);

// Creates `path` with mode 0700 when it does not exist (its parent must), then
// tells whether it is private as IsPrivateFolder says. An existing folder is
// never changed: if another user made it, it stays theirs and is refused.
bool MakePrivateFolder(const std::string& path);

}  // namespace platform
