#pragma once

#include <string>

// Where the running program lives on disk. Resolved once from /proc/self/exe;
// tests may point it at a folder of their own before anything reads it.
namespace platform {

// Full path of the running executable; empty when the system cannot tell.
std::string ExecutablePath();

// Folder that holds the executable, without a final separator.
std::string ExecutableDir();

// File name of the executable (no folder).
std::string ExecutableFileName();

// Makes the functions above report `path` instead of the real executable.
// An empty path goes back to the real one.
void SetExecutablePathForTesting(const std::string& path);

}  // namespace platform
