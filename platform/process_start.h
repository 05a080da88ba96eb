#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts a program that runs on by itself: `argv[0]` is the name the program
// sees as its own, `program` the file that runs (taken as it is, never looked
// up on PATH and never read by a shell, so no character of a path or an
// argument changes what runs). The program gets its own session, so the
// terminal or process group of this process does not stop it, and this
// process's environment. `working_folder` empty keeps the current folder.
// The child is reaped when it ends, so no zombie stays behind. Returns 0 when
// the program runs, else the system error (errno) of the failed start: a
// missing file, one that is not executable, a working folder that cannot be
// entered.
int StartDetachedProcess(const std::string& program, const std::vector<std::string>& argv,
                         const std::string& working_folder);

// Whether `path` names a regular file itself (a symbolic link is not followed
// and does not count) that lies inside `folder`, also when the folders along
// the way are resolved.
bool IsRegularFileInsideFolder(const std::string& path, const std::string& folder);

}  // namespace platform
