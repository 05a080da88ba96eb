#pragma once

#include <string>

namespace framework {

// "debug.ini" beside the executable: its presence (a file or a folder) puts
// the program in debug mode, and its [UI] section may set the DPI that the
// tips window uses.

// Path of "debug.ini" in the executable's folder; found once per process.
const std::string& GetDebugIniPath();

// The [UI] "dpi" value of the debug file; 0 when absent, not a number or
// negative.
int GetDebugDpi();

// Whether "debug.ini" exists beside the executable. The answer is kept for the
// rest of the process once the executable's folder was found, so a file
// created later is not noticed.
bool IsDebugMode();

}  // namespace framework
