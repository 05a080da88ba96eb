/*
 * Wraps an open folder descriptor so that each later step (opening a child folder, or creating,
 * opening, renaming or deleting a file) is resolved relative to it, with O_NOFOLLOW on each name
 * below it. Handles move but never copy: each one owns its descriptor and closes it when
 * destroyed. An invalid handle keeps the errno of its failure, and Child, Descend and Duplicate
 * pass that errno on to the handles they return. EntryFacts are built from stat data in one place,
 * so ownership and link counts are judged the same way everywhere.
 */
#include "platform/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/make_folders.h"

namespace platform {
namespace {

// O_DIRECTORY makes opening anything but a folder fail with ENOTDIR. O_NOFOLLOW is added per call,
// only for names below an open folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

EntryFacts FactsFromStat(const struct stat& status) {
  EntryFacts facts;
  facts.exists = true;
  facts.regular = S_ISREG(status.st_mode);
  facts.folder = S_ISDIR(status.st_mode);
  // The process never changes its user: asked once, not for every file.
  static const uid_t user = geteuid();
  facts.own = status.st_uid == user;
  facts.links = status.st_nlink;
  facts.size = static_cast<uint64_t>(status.st_size);
  facts.allocated = static_cast<uint64_t>(status.st_blocks) * 512;  // st_blocks counts 512-byte units
  facts.device = static_cast<uint64_t>(status.st_dev);
  facts.inode = status.st_ino;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. An int64 holds about 292 years on
  // either side.
  facts.modified_ns = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  // Keeps the setuid, setgid, sticky and permission bits and drops the file type bits.
  facts.mode = status.st_mode & 07777;
  return facts;
}

// A result with exists false that carries only the errno of the failed look.
EntryFacts NoFacts(int error) {
  EntryFacts facts;
  facts.error = error;
  return facts;
}

}  // namespace

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

// The moved-from handle gets -1 so that its destructor closes nothing.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }

// The self-check keeps a handle from closing the descriptor it is about to take over.
FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

// Only an ENOENT from the first open leads to MakeFolders, whose result is ignored. The second
// open decides, and its errno is the one the handle keeps.
FolderHandle FolderHandle::Open(const std::string& path, bool create) {
  if (path.empty()) return FolderHandle(-1, ENOENT);
  int fd = open(path.c_str(), kFolderFlags);
  if (fd < 0 && errno == ENOENT && create) {
    MakeFolders(path, kSharedFolderMode);
    fd = open(path.c_str(), kFolderFlags);
  }
  return FolderHandle(fd, fd < 0 ? errno : 0);
}

// F_DUPFD_CLOEXEC gives a second descriptor for the same open folder, so closing one handle leaves
// the other usable.
FolderHandle FolderHandle::Duplicate() const {
  if (fd_ < 0) return FolderHandle(-1, error_ != 0 ? error_ : EBADF);
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return FolderHandle(fd, fd < 0 ? errno : 0);
}

// Trailing slashes are cut but a lone '/' is kept, so '/' fails with EINVAL. Example: 'a/b/' opens
// 'a' following links, then 'b' through Child without following. '/x' uses '/' as the parent, and
// a bare name is looked up in the current folder.
FolderHandle FolderHandle::OpenItself(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (trimmed.empty() || trimmed == "/") return FolderHandle(-1, EINVAL);
  if (slash == std::string::npos) return Open(".", false).Child(trimmed, false);
  return Open(slash == 0 ? "/" : trimmed.substr(0, slash), false).Child(trimmed.substr(slash + 1), false);
}

FolderHandle FolderHandle::Child(const std::string& name, bool create, mode_t mode) const {
  if (fd_ < 0) return FolderHandle(-1, error_ != 0 ? error_ : EBADF);
  // '.', '..' or a name with a slash could lead outside this folder, so only a single plain name
  // is accepted.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return FolderHandle(-1, EINVAL);
  }
  int fd = openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && create) {
    // Another process may make it meanwhile: it is opened all the same, as
    // long as it is a real folder.
    if (mkdirat(fd_, name.c_str(), mode) == 0) return MadeChild(name);
    // EEXIST means someone made the name first; the open below is retried, still without following
    // a link.
    if (errno != EEXIST) return FolderHandle(-1, errno);
    fd = openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
  }
  return FolderHandle(fd, fd < 0 ? errno : 0);
}

FolderHandle FolderHandle::MadeChild(const std::string& name) const {
  // errno is read straight after the failed openat, before any other call can change it.
  FolderHandle made(openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW), 0);
  if (!made.valid()) return FolderHandle(-1, errno);
  // Nothing is put into a folder in the moment after it is made (others
  // cannot write into it), so anything in it means that its name was taken
  // over by another folder between the making and the opening.
  if (!made.Names().empty()) return FolderHandle(-1, EEXIST);
  return made;
}

// Empty segments are skipped, so 'a//b/' walks a, then b. An empty relative path returns a
// duplicate, never this handle. The first failing Child's handle, with its errno, is returned.
FolderHandle FolderHandle::Descend(std::string_view relative, bool create) const {
  if (fd_ < 0) return FolderHandle(-1, error_ != 0 ? error_ : EBADF);
  FolderHandle current = Duplicate();
  if (!current.valid()) return current;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) {
      // The move assignment closes the folder just left, so at most two descriptors are open at a
      // time.
      current = current.Child(std::string(relative.substr(start, end - start)), create);
      if (!current.valid()) return current;
    }
    start = end + 1;
  }
  return current;
}

EntryFacts FolderHandle::Facts() const {
  struct stat status;
  if (fd_ < 0 || fstat(fd_, &status) != 0) return NoFacts(fd_ < 0 ? EBADF : errno);
  return FactsFromStat(status);
}

EntryFacts FolderHandle::Facts(const std::string& name) const {
  struct stat status;
  if (fd_ < 0) return NoFacts(EBADF);
  // AT_SYMLINK_NOFOLLOW describes a link as itself, so own and regular refer to the link and not
  // its target.
  if (fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return NoFacts(errno);
  return FactsFromStat(status);
}

std::vector<std::string> FolderHandle::Names() const {
  std::vector<std::string> names;
  if (fd_ < 0) return names;
  // A descriptor of its own: a listing moves the position it reads from.
  const int fd = openat(fd_, ".", kFolderFlags);
  if (fd < 0) return names;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return names;
  }
  // A read error ends the loop the same way the end of the folder does, leaving the names read so
  // far.
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // closedir also closes the descriptor from openat, which fdopendir took over.
  closedir(folder);
  return names;
}

int FolderHandle::CreateNewFile(const std::string& name, mode_t mode) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // Mostly nothing is there: the delete is tried only when the name is taken.
  const int fd = openat(fd_, name.c_str(), kFlags, mode);
  // With O_EXCL and O_NOFOLLOW, an existing name of any kind gives EEXIST rather than an open
  // through a link.
  if (fd >= 0 || errno != EEXIST) return fd;
  // Without AT_REMOVEDIR a folder is not deleted, so a folder at the name makes the call return
  // -1. ENOENT means someone else removed the entry first.
  if (unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
  // If the name is taken again after the delete, this open fails with EEXIST instead of writing
  // into the new entry.
  return openat(fd_, name.c_str(), kFlags, mode);
}

int FolderHandle::OpenOwnFile(const std::string& name, Access access, EntryFacts* facts) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  const int flags = access == Access::kRead ? O_RDONLY : O_WRONLY | O_APPEND;
  // O_NONBLOCK: a pipe planted under the name must not hold the open.
  const int fd = openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // The checks apply to the opened descriptor itself, so the file checked is the file returned.
  const EntryFacts found = FactsOf(fd);
  if (!found.OwnSingleFile()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  // Once the file is known to be regular, O_NONBLOCK is cleared so that later reads and writes
  // block normally. errno is saved across close so the caller sees the fcntl error.
  const int status_flags = fcntl(fd, F_GETFL);
  if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (facts != nullptr) *facts = found;
  return fd;
}

bool FolderHandle::Rename(const std::string& name, const FolderHandle& to, const std::string& new_name) const {
  if (fd_ < 0 || to.fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return renameat(fd_, name.c_str(), to.fd_, new_name.c_str()) == 0;
}

bool FolderHandle::Remove(const std::string& name) const {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return unlinkat(fd_, name.c_str(), 0) == 0;
}

// An invalid handle gives false without setting errno.
bool FolderHandle::SetMode(mode_t mode) const { return fd_ >= 0 && fchmod(fd_, mode) == 0; }

bool FolderHandle::SetFileMode(const std::string& name, mode_t mode) const {
  // Opening through OpenOwnFile limits the change to an own regular file with one link, reached
  // without a link. A read-only descriptor is enough for fchmod.
  const int fd = OpenOwnFile(name, Access::kRead);
  if (fd < 0) return false;
  const bool changed = fchmod(fd, mode) == 0;
  close(fd);
  return changed;
}

EntryFacts FactsOf(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return NoFacts(errno);
  return FactsFromStat(status);
}

EntryFacts FactsOf(std::FILE* file) { return FactsOf(fileno(file)); }

// On success the stream owns fd and fclose closes it. On failure fd is closed here with errno
// kept, so the caller never closes it.
std::FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, mode);
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool EmptyStream(std::FILE* file) {
  // The flush comes first so buffered data is not written after the truncation. The steps stop at
  // the first failure.
  return std::fflush(file) == 0 && ftruncate(fileno(file), 0) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
}

bool SetStreamMode(std::FILE* file, mode_t mode) { return fchmod(fileno(file), mode) == 0; }

}  // namespace platform
