#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Reading the memory of a crashed process, where any address may be
// unreadable: a read stops at the first unreadable page instead of faulting.
// Safe inside a fatal-signal handler and in the dump helper; uses one buffer
// prepared in advance, so only one copy runs at a time.
namespace platform {

class ProcessMemory {
 public:
  explicit ProcessMemory(pid_t pid);

  // Copies up to `length` bytes from `address` into `out`; returns how many
  // bytes from the start could be read.
  size_t Read(uint64_t address, void* out, size_t length) const;

  // Copies up to `length` bytes from `address` into the file `fd` at
  // `offset`; returns how many bytes from the start reached the file.
  uint64_t CopyToFile(int fd, uint64_t offset, uint64_t address, uint64_t length) const;

 private:
  uint64_t CopyOwnMemory(int fd, uint64_t offset, uint64_t address, uint64_t length) const;

  pid_t pid_;
  bool own_;
};

}  // namespace platform
