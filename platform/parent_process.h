#pragma once

#include <string>

namespace platform {

// The file name of the executable that runs the parent process: the last
// component of /proc/<parent>/exe (without the " (deleted)" the system adds
// for a file removed since), or, when that link cannot be read (a process of
// another user), the process name of /proc/<parent>/comm, which the system
// cuts to 15 bytes. Empty when neither can be read.
std::string ParentProcessName();

// The same for any process id.
std::string ProcessExecutableName(int pid);

}  // namespace platform
