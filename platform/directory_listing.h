#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entries of one folder, as a folder search reports them.
namespace platform {

struct DirectoryEntry {
  std::string name;
  bool is_folder = false;
  // Nanoseconds since 1970. Linux records a creation (birth) time only on some
  // file systems; where it is missing the last modification time stands in,
  // which for files written once and never touched again is the same moment.
  int64_t creation_time = 0;
};

// Entries of `folder` (without "." and ".."), sorted by name so that callers
// see the same order on every file system; empty when the folder cannot be
// read. Symbolic links are reported as themselves, not as their targets.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder);

}  // namespace platform
