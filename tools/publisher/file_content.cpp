#include "tools/publisher/file_content.h"

#include <cstring>

namespace publisher {

void MemoryContent::Read(uint64_t offset, size_t length, char* out) const {
  std::memcpy(out, bytes_.data() + offset, length);
}

uint64_t MixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

GeneratedContent::GeneratedContent(uint64_t seed, uint64_t file_number, uint64_t size)
    : key_(MixBits(MixBits(seed) ^ file_number)), size_(size) {}

// Eight bytes at a time, each a letter from 'a' to 'p'.
uint64_t GeneratedContent::Word(uint64_t index) const {
  return (MixBits(key_ + index) & 0x0F0F0F0F0F0F0F0Full) + 0x6161616161616161ull;
}

void GeneratedContent::Read(uint64_t offset, size_t length, char* out) const {
  while (length > 0) {
    const uint64_t word = Word(offset / 8);
    const size_t skip = offset % 8;
    const size_t take = std::min<size_t>(8 - skip, length);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    std::memcpy(out, bytes + skip, take);
    out += take;
    offset += take;
    length -= take;
  }
}

}  // namespace publisher
