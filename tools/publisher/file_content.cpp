/*
 * Supplies the bytes of served files by position. Memory content copies from its string; generated
 * content reads the shared letter pool from the file's own shift and XORs each word with the
 * file's own key. MixBits feeds the pool, the shift and the key, so the same seed and file number
 * always give the same bytes.
 */
#include "tools/publisher/file_content.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace publisher {
namespace {

constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
constexpr uint64_t kLetterBase = 0x6161616161616161ull;

}  // namespace

void MemoryContent::Read(uint64_t offset, size_t length, char* out) const {
  std::memcpy(out, bytes_.data() + offset, length);
}

uint64_t MixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

LetterPool::LetterPool(uint64_t seed) : words_(kWords) {
  const uint64_t key = MixBits(seed);
  // Masking keeps each byte of a mixed value in 0 to 15, and adding the base lifts every byte into
  // the pool's 16-letter range.
  for (size_t i = 0; i < kWords; ++i) words_[i] = (MixBits(key + i) & kNibbles) + kLetterBase;
}

// An even input gives the shift and the next odd input gives the key, so the two never come from
// the same MixBits value.
GeneratedContent::GeneratedContent(std::shared_ptr<const LetterPool> pool, uint64_t file_number, uint64_t size)
    : pool_(std::move(pool)),
      shift_(MixBits(file_number * 2)),
      key_(MixBits(file_number * 2 + 1) & kNibbles),
      size_(size) {}

void GeneratedContent::Read(uint64_t offset, size_t length, char* out) const {
  // The bytes of a word are taken in little-endian order on every machine.
  auto put_bytes = [&](uint64_t word, size_t skip, size_t take) {
    for (size_t i = 0; i < take; ++i) out[i] = static_cast<char>((word >> (8 * (skip + i))) & 0xFF);
    out += take;
    offset += take;
    length -= take;
  };
  // Example: offset 5 and length 20 take bytes 5 to 7 of word 0 here, copy words 1 and 2 whole
  // below, and then take byte 0 of word 3.
  if (offset % 8 != 0) put_bytes(Word(offset / 8), offset % 8, std::min<size_t>(8 - offset % 8, length));
  if constexpr (std::endian::native == std::endian::little) {
    for (; length >= 8; out += 8, offset += 8, length -= 8) {
      const uint64_t word = Word(offset / 8);
      std::memcpy(out, &word, 8);
    }
  }
  while (length > 0) put_bytes(Word(offset / 8), 0, std::min<size_t>(8, length));
}

}  // namespace publisher
