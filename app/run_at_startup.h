#pragma once

#include <string>

namespace app {

// Start-with-the-session values: entries of the per-user key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run", each naming a program to
// start when the user logs in.

// Writes (remove false) or deletes (remove true) the value `name`. False for a
// null `data`, when the value cannot be written, or when the key or the value
// to delete does not exist.
bool WriteRegKeyForAtRun(const char* name, const char* data, bool remove);

// The program's own value "Quilldrop", holding the executable's path.
bool SetRunAtStartup(bool remove);

// The executable's full path, asked of the system once per process.
const std::string& GetExePath();

}  // namespace app
