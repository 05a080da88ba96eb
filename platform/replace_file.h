#pragma once

#include <string>
#include <string_view>

namespace platform {

// Gives the file at `path` the content `bytes` so that, whatever happens on
// the way (a crash, a full disk), the file holds either its old content or
// the whole new one: the bytes go to a temporary file in the same folder,
// which is flushed to the disk and then renamed over the target. An existing
// file keeps its permission bits; a symbolic link is written through to its
// target. A target that is not a regular file or folder (a device, a pipe)
// cannot be replaced and is written in place.
//
// False when anything fails; the target and its folder are then as before.
bool ReplaceFileContent(const std::string& path, std::string_view bytes);

}  // namespace platform
