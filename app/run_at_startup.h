#pragma once

#include <string>

namespace app {

// Start-with-the-session values: entries of the per-user key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run", each naming a program to
// start when the user logs in.

// Writes (remove false) or deletes (remove true) the value `name`, and with
// it the session's autostart entry of that name, whose program and arguments
// are split from `data` as the other system splits a command line. False for
// a null `data`, when the value or the entry cannot be written (the entry
// needs an absolute program), or when the key or the value to delete does
// not exist.
bool WriteRegKeyForAtRun(const char* name, const char* data, bool remove);

// The program's own value "Quilldrop": the executable's path as RunValueText
// writes it, without parameters.
bool SetRunAtStartup(bool remove);

// The text of a start-with-the-session value: the program, in double quotes
// when it holds a blank (so that the session does not take the part before
// the blank for the program), a blank, and the parameters (the text then ends
// in a blank when there are none).
std::string RunValueText(const std::string& program, const std::string& parameters);

// The executable's full path, asked of the system once per process.
const std::string& GetExePath();

}  // namespace app
