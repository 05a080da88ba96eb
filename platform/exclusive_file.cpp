#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace platform {
namespace {

bool TryLock(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The path may have been deleted or replaced between our open and our lock
// (a pruning process deletes under the lock); then the lock guards a file
// nobody will find again.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

FileHandle CreateExclusiveFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // No O_TRUNC: the current writer's file must survive our failed attempt.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return kInvalidFileHandle;
    if (!TryLock(fd)) {
      close(fd);
      return kInvalidFileHandle;
    }
    if (!StillNamedBy(fd, path)) {
      close(fd);
      continue;
    }
    if (ftruncate(fd, 0) != 0) {
      close(fd);
      return kInvalidFileHandle;
    }
    return fd;
  }
  return kInvalidFileHandle;
}

bool SeekFileToEnd(FileHandle file, int* error) {
  if (lseek(file, 0, SEEK_END) >= 0) return true;
  if (error) *error = errno;
  return false;
}

bool WriteFileBytes(FileHandle file, const void* bytes, size_t count) {
  return WriteAll(file, std::string_view(static_cast<const char*>(bytes), count));
}

void CloseExclusiveFile(FileHandle file) {
  if (file != kInvalidFileHandle) close(file);
}

bool DeleteFileUnlessLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return unlink(path.c_str()) == 0;  // e.g. a symbolic link: nothing to lock
  // Deleting while we hold the lock keeps a writer from taking the file over
  // between our check and the unlink.
  bool deleted = TryLock(fd) && unlink(path.c_str()) == 0;
  close(fd);
  return deleted;
}

}  // namespace platform
