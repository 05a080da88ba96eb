#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// The step of a file replacement that failed, and the system's reason.
struct ReplaceFileError {
  enum class Step {
    kNone,
    kTargetIsFolder,
    kCreateTemporary,
    kWrite,
    kKeepMode,
    kFlush,
    kClose,
    kRename,
    kWriteInPlace,
  };
  Step step = Step::kNone;
  int system_error = 0;  // errno of the failed call; 0 when no call failed
};

// A line for the log, e.g. "writing the temporary file: No space left on device".
std::string DescribeReplaceFileError(const ReplaceFileError& error);

// Gives the file at `path` the content `bytes` so that, whatever happens on
// the way (a crash, a full disk), the file holds either its old content or
// the whole new one: the bytes go to a temporary file in the same folder,
// which is flushed to the disk and then renamed over the target. An existing
// file keeps its permission bits; a new file gets `new_file_mode` less the
// process's umask (by default others never get write access). A symbolic link is written through to its target. A
// target that is not a regular file or folder (a device, a pipe) cannot be
// replaced and is written in place.
//
// The temporary file is named "<target>.tmp.<pid>.<n>". Before writing, such
// files that a process which no longer runs left beside the target (it ended
// between the write and the rename) are removed; a running writer's file is
// never touched.
//
// False when anything fails; the target and its folder are then as before,
// and `error` (when given) says which step failed and why.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, mode_t new_file_mode = 0664,
                        ReplaceFileError* error = nullptr);

}  // namespace platform
