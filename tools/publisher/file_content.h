#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// 8 MiB of pseudo-random letters ('a' to 'p') from a seed, shared by the
// files of a game.
class LetterPool {
 public:
  static constexpr size_t kWords = size_t{1} << 20;

  explicit LetterPool(uint64_t seed);
  uint64_t Word(uint64_t index) const { return words_[index & (kWords - 1)]; }

 private:
  std::vector<uint64_t> words_;
};

// Pseudo-random bytes that are a function of (seed, file number, position)
// only: the pool's words from a place of the file's own, each changed by a
// key of the file's own. A game of a gigabyte takes no memory of its own, is
// read at memory speed, and every run with the same seed serves the same
// bytes. Each byte is one of 16 letters, so that the compressed store has
// something to gain.
class GeneratedContent : public FileContent {
 public:
  GeneratedContent(std::shared_ptr<const LetterPool> pool, uint64_t file_number, uint64_t size);
  uint64_t Size() const override { return size_; }
  void Read(uint64_t offset, size_t length, char* out) const override;

 private:
  uint64_t Word(uint64_t index) const { return pool_->Word(index + shift_) ^ key_; }

  std::shared_ptr<const LetterPool> pool_;
  uint64_t shift_;
  uint64_t key_;  // keeps each byte a letter from 'a' to 'p'
  uint64_t size_;
};

// A step of the SplitMix64 generator: a well-mixed 64-bit value of `x`.
uint64_t MixBits(uint64_t x);

}  // namespace publisher
