#pragma once

#include <cstddef>
#include <cstdint>

// Writing a Minidump file inside a crash: fixed caller buffers, explicit file
// offsets ("RVAs"), no allocation.
namespace platform {

// Little-endian fields of one record, built in the caller's buffer (cleared
// first). Fields that would not fit the buffer are left out.
class Record {
 public:
  Record(uint8_t* bytes, size_t size);
  void U8(size_t at, uint8_t value);
  void U16(size_t at, uint16_t value);
  void U32(size_t at, uint32_t value);
  void U64(size_t at, uint64_t value);
  // A location descriptor: size, then offset in the file.
  void Location(size_t at, uint32_t size, uint32_t rva);
  void Put(size_t at, const void* data, size_t length);

 private:
  uint8_t* bytes_;
  size_t size_;
};

// The dump file: hands out space and writes into it. A failed write (or a
// dump beyond the 4 GB the format can address) marks the file failed; later
// writes are skipped.
class DumpFile {
 public:
  // `first_free` is the first offset not reserved for the header.
  DumpFile(int fd, uint32_t first_free);

  bool ok() const { return ok_; }
  int fd() const { return fd_; }

  // Space for `size` bytes at a multiple of `alignment` (a power of two).
  uint32_t Allocate(uint64_t size, uint32_t alignment);
  void Write(uint32_t rva, const void* data, size_t length);
  // Allocates and writes; returns the offset.
  uint32_t Append(const void* data, size_t length, uint32_t alignment);
  // Gives back the unused end of the last allocation (a copy of memory that
  // turned out shorter).
  void ShrinkLast(uint32_t rva, uint64_t used);

 private:
  int fd_;
  uint64_t next_;
  bool ok_ = true;
};

}  // namespace platform
