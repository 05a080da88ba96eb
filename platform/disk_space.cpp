/*
 * Answers questions about file systems and paths with statvfs and stat, both of which follow
 * symbolic links.
 */
#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

std::optional<DiskSpace> QueryDiskSpace(const std::string& path) {
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // Block counts are in fragment units; a zero fragment size falls back to the block size.
  // Example: 1000 available blocks of 4096 bytes give 4096000 free bytes.
  const uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return DiskSpace{static_cast<uint64_t>(info.f_bavail) * block, static_cast<uint64_t>(info.f_blocks) * block};
}

bool PathExistsFollowingLinks(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NearestExistingAncestor(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string candidate = path;
  while (!PathExistsFollowingLinks(candidate)) {
    while (candidate.size() > 1 && candidate.back() == '/') candidate.pop_back();
    const size_t slash = candidate.rfind('/');
    // Example: "/a/b/" loses its trailing '/', then "/a/b" becomes "/a", which the loop tests
    // next; "/a" becomes "/".
    candidate = slash == 0 ? "/" : candidate.substr(0, slash);
    // The root is returned without being tested.
    if (candidate == "/") break;
  }
  return candidate;
}

}  // namespace platform
