#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Makes each missing folder of `path` (absolute or relative), the last one
// included, with `mode` (the umask applies). A folder that exists is left as
// it is, and links on the way are followed: the path is the caller's own
// choice. True when `path` is a folder afterwards; errno is not kept.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace platform
