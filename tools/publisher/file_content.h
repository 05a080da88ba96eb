#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of one served file, read by position so that a range answer and a
// resumed transfer need not hold the whole file.
namespace publisher {

class FileContent {
 public:
  virtual ~FileContent() = default;
  virtual uint64_t Size() const = 0;
  // Copies `length` bytes from `offset` into `out`; the caller keeps inside
  // Size().
  virtual void Read(uint64_t offset, size_t length, char* out) const = 0;
};

// Bytes held in memory (the launcher, compressed files, the answer).
class MemoryContent : public FileContent {
 public:
  explicit MemoryContent(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  void Read(uint64_t offset, size_t length, char* out) const override;

 private:
  std::string bytes_;
};

// Pseudo-random bytes that are a function of (seed, file number, position)
// only, computed when read: a game of a gigabyte takes no memory, and every
// run with the same seed serves the same bytes. Each byte is one of 16
// letters, so that the compressed store has something to gain.
class GeneratedContent : public FileContent {
 public:
  GeneratedContent(uint64_t seed, uint64_t file_number, uint64_t size);
  uint64_t Size() const override { return size_; }
  void Read(uint64_t offset, size_t length, char* out) const override;

 private:
  uint64_t Word(uint64_t index) const;

  uint64_t key_;
  uint64_t size_;
};

// A step of the SplitMix64 generator: a well-mixed 64-bit value of `x`.
uint64_t MixBits(uint64_t x);

}  // namespace publisher
