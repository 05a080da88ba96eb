/*
 * Wraps one owned descriptor. A move hands it over and leaves the source at -1, Release gives it
 * away without closing it, and every other operation uses fd_ directly against the system. Close
 * does nothing on -1, so the destructor and move assignment can always call it.
 */
#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace platform {

OpenFile::~OpenFile() { Close(); }

// The self-check keeps a self-move from closing the descriptor it would then keep.
OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int OpenFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool OpenFile::Write(std::string_view bytes) const {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAll(fd_, bytes);
}

int64_t OpenFile::ReadAt(char* data, size_t size, uint64_t offset) const {
  for (;;) {
    const ssize_t read = pread(fd_, data, size, static_cast<off_t>(offset));
    // A read cut short by a signal is retried; any other failure returns -1 with errno as pread
    // set it.
    if (read >= 0 || errno != EINTR) return read;
  }
}

// Seeking back to 0 matters because the old position would stay past the new end, and the next
// Write would leave a gap of zero bytes before its data.
bool OpenFile::Truncate() const { return fd_ >= 0 && ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0; }

bool OpenFile::Reserve(uint64_t offset, uint64_t length) const {
  return fd_ >= 0 && length > 0 &&
         fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
}

bool OpenFile::SetMode(mode_t mode) const { return fd_ >= 0 && fchmod(fd_, mode) == 0; }

EntryFacts OpenFile::Facts() const { return FactsOf(fd_); }

bool OpenFile::Close() {
  if (fd_ < 0) return true;
  // The descriptor is gone whatever close answers; EINTR is not a failure of the data.
  const bool closed = close(fd_) == 0 || errno == EINTR;
  fd_ = -1;
  return closed;
}

}  // namespace platform
