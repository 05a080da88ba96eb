#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/folder_handle.h"

// A file descriptor of our own (from FolderHandle), closed when the object
// goes. Writes go straight to the system, without a stream's buffer: a
// process killed right after a write has lost none of it.
namespace platform {

class OpenFile {
 public:
  OpenFile() = default;
  // Takes `fd` over; a negative one makes an invalid object.
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives the descriptor up to the caller.
  int Release();

  // Writes every byte (WriteAll); false with errno when not all could be.
  bool Write(std::string_view bytes) const;
  // Reads up to `size` bytes from `offset`: the count, 0 at the end, -1 with errno.
  int64_t ReadAt(char* data, size_t size, uint64_t offset) const;
  // Empties the file; it is then written from its start.
  bool Truncate() const;
  // Sets room aside on the disk for `length` bytes from `offset` without
  // changing the file's size, so that writing them later is cheaper (the
  // file system need not find room piece by piece). False when the file
  // system cannot (or has no room): the bytes can still be written.
  bool Reserve(uint64_t offset, uint64_t length) const;
  bool SetMode(mode_t mode) const;
  EntryFacts Facts() const;
  // Closes it now; false with errno when the system reports a failure.
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
