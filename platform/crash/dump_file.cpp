/*
 * Lays out a Minidump file without allocating. Record encodes little-endian fields into a caller's
 * buffer, and DumpFile hands out file offsets from a running end mark and writes at them with
 * pwrite, so parts can be written out of file order. A failed write, or an offset past 4 GB,
 * clears ok_, and every later write is then skipped.
 */
#include "platform/crash/dump_file.h"

#include <unistd.h>

#include <cstring>

namespace platform {

// Clearing the buffer first means any field the caller never sets reads as zero.
Record::Record(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) { memset(bytes, 0, size); }

void Record::U8(size_t at, uint8_t value) { Put(at, &value, 1); }

void Record::U16(size_t at, uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Put(at, bytes, 2);
}

void Record::U32(size_t at, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Put(at, bytes, 4);
}

void Record::U64(size_t at, uint64_t value) {
  U32(at, static_cast<uint32_t>(value));
  U32(at + 4, static_cast<uint32_t>(value >> 32));
}

void Record::Location(size_t at, uint32_t size, uint32_t rva) {
  U32(at, size);
  U32(at + 4, rva);
}

void Record::Put(size_t at, const void* data, size_t length) {
  // Comparing length with size_ - at, rather than at + length with size_, cannot wrap around; with
  // size 8, a 4-byte field at 6 is dropped whole.
  if (at <= size_ && length <= size_ - at) memcpy(bytes_ + at, data, length);
}

DumpFile::DumpFile(int fd, uint32_t first_free) : fd_(fd), next_(first_free) {}

uint32_t DumpFile::Allocate(uint64_t size, uint32_t alignment) {
  // Rounds up to the alignment, which must be a power of two: next_ 13 with alignment 8 gives (13
  // + 7) & ~7 = 16.
  uint64_t start = (next_ + alignment - 1) & ~uint64_t{alignment - 1};
  if (start + size > 0xFFFFFFFFu) {
    ok_ = false;
    return 0;
  }
  next_ = start + size;
  return static_cast<uint32_t>(start);
}

void DumpFile::Write(uint32_t rva, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t at = rva;
  while (ok_ && length > 0) {
    // pwrite may write fewer bytes than asked, so the loop carries on from where it stopped.
    ssize_t written = pwrite(fd_, bytes, length, static_cast<off_t>(at));
    if (written <= 0) {
      ok_ = false;
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
    at += static_cast<uint64_t>(written);
  }
}

uint32_t DumpFile::Append(const void* data, size_t length, uint32_t alignment) {
  uint32_t rva = Allocate(length, alignment);
  Write(rva, data, length);
  return rva;
}

void DumpFile::ShrinkLast(uint32_t rva, uint64_t used) {
  if (rva + used <= next_) next_ = rva + used;
}

}  // namespace platform
