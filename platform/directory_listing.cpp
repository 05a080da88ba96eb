/*
 * Lists a folder with opendir and readdir, describes each entry with statx relative to the open
 * folder, and sorts the result by name.
 */
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// Example: 2 seconds and 5 nanoseconds give 2000000005.
int64_t Nanoseconds(const struct statx_timestamp& stamp) {
  return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

bool Describe(int folder_fd, const char* name, DirectoryEntry* entry) {
  struct statx info {};
  // AT_SYMLINK_NOFOLLOW describes a link itself; the mask asks for the type, the modification time
  // and the birth time.
  if (statx(folder_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME, &info) != 0) {
    return false;
  }
  entry->name = name;
  entry->is_folder = S_ISDIR(info.stx_mode);
  // Some file systems report a birth time of zero instead of leaving it out.
  bool has_birth = (info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0);
  entry->creation_time = Nanoseconds(has_birth ? info.stx_btime : info.stx_mtime);
  return true;
}

}  // namespace

std::vector<DirectoryEntry> ListDirectory(const std::string& folder) {
  std::vector<DirectoryEntry> entries;
  // The unique_ptr runs closedir on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return entries;
  while (const dirent* found = readdir(dir.get())) {
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    // An entry that fails statx, for instance one removed after readdir, is left out.
    if (Describe(dirfd(dir.get()), found->d_name, &entry)) entries.push_back(std::move(entry));
  }
  // std::string comparison orders by byte value, so "B" sorts before "a".
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
