#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Figures of the file system holding a path.
struct DiskSpace {
  uint64_t free_bytes = 0;   // available to this (unprivileged) user
  uint64_t total_bytes = 0;  // every block of the file system
};

// The figures of the file system that holds `path`, which must exist;
// nothing when the system cannot answer.
std::optional<DiskSpace> QueryDiskSpace(const std::string& path);

// `path` itself when something exists there (links followed), else its
// nearest existing ancestor; "/" at the latest. Empty for a path that is not
// absolute.
std::string NearestExistingAncestor(const std::string& path);

// Whether a folder exists at `path` (links followed).
bool IsFolder(const std::string& path);

// Whether anything exists at `path` (links followed).
bool PathExistsFollowingLinks(const std::string& path);

}  // namespace platform
