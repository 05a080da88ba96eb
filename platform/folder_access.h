#pragma once

#include <string>

namespace platform {

// Whether this process, with its effective ids, may read, write and search
// the folder at `path` (the check a program makes before it fills a folder).
bool HasFolderAccess(const std::string& path);

}  // namespace platform
