#include "platform/folder_tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Walk {
  std::vector<FolderRemovalFailure> failures;
  void Fail(const std::string& path, int error) { failures.push_back({path, error}); }
};

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names in the open folder, listed before anything is deleted: deleting
// while a listing is open may skip entries.
bool ListNames(int folder_fd, std::vector<std::string>* names) {
  int listing_fd = dup(folder_fd);
  if (listing_fd < 0) return false;
  DIR* listing = fdopendir(listing_fd);
  if (listing == nullptr) {
    close(listing_fd);
    return false;
  }
  errno = 0;
  while (dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
    errno = 0;
  }
  int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

// Deletes the entry `name` of the folder open as `parent_fd`; `path` names it
// for the failure list.
void RemoveEntry(int parent_fd, const std::string& name, const std::string& path, Walk& walk);

// Deletes everything in the folder open as `folder_fd` (named `path`).
void RemoveContents(int folder_fd, const std::string& path, Walk& walk) {
  std::vector<std::string> names;
  if (!ListNames(folder_fd, &names)) walk.Fail(path, errno);
  for (const std::string& child : names) RemoveEntry(folder_fd, child, path + "/" + child, walk);
}

void RemoveEntry(int parent_fd, const std::string& name, const std::string& path, Walk& walk) {
  int folder_fd = openat(parent_fd, name.c_str(), kFolderOpenFlags);
  if (folder_fd < 0) {
    if (errno == ENOENT) return;
    if (errno != ENOTDIR && errno != ELOOP) {
      walk.Fail(path, errno);
      return;
    }
    // Not a folder (a file, a link, anything else): deleted as itself.
    if (unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) walk.Fail(path, errno);
    return;
  }
  RemoveContents(folder_fd, path, walk);
  close(folder_fd);
  if (unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) walk.Fail(path, errno);
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder holding `path`, which may be reached through links.
int OpenParent(const std::string& path) { return open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

std::vector<FolderRemovalFailure> RemoveFolderTree(const std::string& folder) {
  Walk walk;
  if (folder.empty()) return walk.failures;
  const std::string trimmed = Trimmed(folder);
  if (trimmed == "/") {
    walk.Fail(trimmed, EPERM);  // the root is never a folder this program removes
    return walk.failures;
  }
  int parent_fd = OpenParent(trimmed);
  if (parent_fd < 0) {
    if (errno != ENOENT) walk.Fail(trimmed, errno);
    return walk.failures;
  }
  RemoveEntry(parent_fd, NameOf(trimmed), trimmed, walk);
  close(parent_fd);
  return walk.failures;
}

HeldFolderRemoval RemoveHeldFolderTree(const FolderHandle& folder, const std::string& path) {
  Walk walk;
  HeldFolderRemoval outcome;
  const std::string trimmed = Trimmed(path);
  if (!folder.valid() || trimmed.empty() || trimmed == "/") {
    walk.Fail(trimmed, folder.valid() ? EPERM : EBADF);
    outcome.failures = std::move(walk.failures);
    return outcome;
  }
  RemoveContents(folder.fd(), trimmed, walk);
  const FolderHandle parent(FolderHandle::Open(ParentOf(trimmed), false));
  if (!parent.valid()) {
    walk.Fail(trimmed, parent.error());
    outcome.failures = std::move(walk.failures);
    return outcome;
  }
  const EntryFacts named = parent.Facts(NameOf(trimmed));
  if (!named.SameEntry(folder.Facts())) {
    outcome.name_lost = true;
  } else if (unlinkat(parent.fd(), NameOf(trimmed).c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    // Between the look and the removal only an empty folder could take the
    // name: the removal of a folder never deletes what it holds.
    walk.Fail(trimmed, errno);
  }
  outcome.failures = std::move(walk.failures);
  return outcome;
}

}  // namespace platform
