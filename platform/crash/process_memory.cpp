#include "platform/crash/process_memory.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;
uint8_t g_chunk[kChunkBytes];

// Reads what it can of one piece; a fault stops the kernel at the page
// boundary, so a short count means the rest is unreadable.
ssize_t ReadOther(pid_t pid, uint64_t address, void* out, size_t length) {
  iovec local = {out, length};
  iovec remote = {reinterpret_cast<void*>(address), length};
  return process_vm_readv(pid, &local, 1, &remote, 1, 0);
}

}  // namespace

ProcessMemory::ProcessMemory(pid_t pid) : pid_(pid), own_(pid == getpid()) {}

size_t ProcessMemory::Read(uint64_t address, void* out, size_t length) const {
  size_t done = 0;
  while (done < length) {
    ssize_t got = ReadOther(pid_, address + done, static_cast<uint8_t*>(out) + done, length - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

uint64_t ProcessMemory::CopyToFile(int fd, uint64_t offset, uint64_t address, uint64_t length) const {
  if (own_) return CopyOwnMemory(fd, offset, address, length);
  uint64_t done = 0;
  while (done < length) {
    size_t piece = length - done < kChunkBytes ? static_cast<size_t>(length - done) : kChunkBytes;
    ssize_t got = ReadOther(pid_, address + done, g_chunk, piece);
    if (got < 0 && done == 0 && errno != EFAULT) {
      // The system offers no cross-process reads (a sandbox may forbid
      // them); the helper's own copy of the memory, taken when it started,
      // is the next best.
      return CopyOwnMemory(fd, offset, address, length);
    }
    if (got <= 0) break;
    ssize_t written = pwrite(fd, g_chunk, static_cast<size_t>(got), static_cast<off_t>(offset + done));
    if (written != got) break;
    done += static_cast<uint64_t>(got);
    if (static_cast<size_t>(got) < piece) break;
  }
  return done;
}

uint64_t ProcessMemory::CopyOwnMemory(int fd, uint64_t offset, uint64_t address, uint64_t length) const {
  // The system call itself, not a library wrapper that might look at the
  // memory: the kernel copies up to the first unreadable page and stops.
  uint64_t done = 0;
  while (done < length) {
    long written = syscall(SYS_pwrite64, fd, reinterpret_cast<const void*>(address + done), length - done,
                           static_cast<off_t>(offset + done));
    if (written <= 0) break;
    done += static_cast<uint64_t>(written);
  }
  return done;
}

}  // namespace platform
