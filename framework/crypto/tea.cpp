/*
 * Implements 16-round TEA on big-endian words, plus a chained mode over the padded layout of
 * tea.h. TeaEncrypt draws layout bytes lazily from PlainStream. It XORs each block with the
 * previous cipher block before enciphering, and with the previous block's pre-cipher input
 * afterwards. TeaDecrypt undoes the same chaining block by block and reads the fill from the first
 * deciphered byte. It copies out only the text bytes and checks that the trailing seven bytes are
 * zero.
 */
#include "framework/crypto/tea.h"

#include <cstdlib>
#include <cstring>

namespace framework {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kRounds = 16;
constexpr size_t kZeroTail = 7;
// The fixed overhead is 1 header byte, 2 random bytes and the 7-byte zero tail.
constexpr size_t kFixedOverhead = 10;  // header byte, two random bytes, zero tail

uint32_t ReadBigEndian(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void WriteBigEndian(uint32_t word, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(word >> 24);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 8);
  bytes[3] = static_cast<uint8_t>(word);
}

// The key as four big-endian words, rebuilt on every block call.
struct KeyWords {
  explicit KeyWords(const TeaKey& key)
      : k0(ReadBigEndian(&key[0])),
        k1(ReadBigEndian(&key[4])),
        k2(ReadBigEndian(&key[8])),
        k3(ReadBigEndian(&key[12])) {}
  uint32_t k0, k1, k2, k3;
};

// Random fill that makes the layout a multiple of 8: n = 5 gives (8 - 15 % 8) % 8 = 1, a total of
// 16; n = 6 gives fill 0, also 16.
size_t FillFor(size_t text_length) { return (8 - (text_length + kFixedOverhead) % 8) % 8; }

void XorBlock(const uint8_t* a, const uint8_t* b, uint8_t* result) {
  for (size_t i = 0; i < kTeaBlockSize; ++i) result[i] = a[i] ^ b[i];
}

// Produces the plain stream of the layout one byte at a time, so that the
// encoder needs no buffer of its own.
class PlainStream {
 public:
  PlainStream(const uint8_t* text, size_t text_length, TeaRandomSource random)
      : text_(text), text_length_(text_length), fill_(FillFor(text_length)), random_(random) {}

  uint8_t ByteAt(size_t position) const {
    const size_t text_start = 3 + fill_;
    // The low three bits of the header carry the fill (0 to 7); the high five bits are random.
    if (position == 0) return static_cast<uint8_t>((RandomByte() & 0xF8) | fill_);
    // Positions 1 through 2 + fill hold the fill bytes and then the two random bytes; both come
    // from the same source.
    if (position < text_start) return RandomByte();
    if (position - text_start < text_length_) return text_[position - text_start];
    return 0;
  }

 private:
  // Each call draws a fresh value, so header and fill positions are not repeatable; TeaEncrypt
  // reads each position exactly once.
  uint8_t RandomByte() const { return static_cast<uint8_t>(random_() & 0xFF); }

  const uint8_t* text_;
  size_t text_length_;
  size_t fill_;
  TeaRandomSource random_;
};

}  // namespace

void TeaEncryptBlock(const uint8_t* input, const TeaKey& key, uint8_t* output) {
  const KeyWords k(key);
  uint32_t y = ReadBigEndian(input);
  uint32_t z = ReadBigEndian(input + 4);
  uint32_t sum = 0;
  for (int round = 0; round < kRounds; ++round) {
    // sum runs from delta times 1 to delta times 16; decryption starts at the last of these and
    // walks back.
    sum += kDelta;
    y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
  }
  WriteBigEndian(y, output);
  WriteBigEndian(z, output + 4);
}

void TeaDecryptBlock(const uint8_t* input, const TeaKey& key, uint8_t* output) {
  const KeyWords k(key);
  uint32_t y = ReadBigEndian(input);
  uint32_t z = ReadBigEndian(input + 4);
  // kDelta * kRounds wraps modulo 2^32, which matches the sum reached after the final encryption
  // round.
  uint32_t sum = kDelta * kRounds;
  for (int round = 0; round < kRounds; ++round) {
    z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
    y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    sum -= kDelta;
  }
  WriteBigEndian(y, output);
  WriteBigEndian(z, output + 4);
}

size_t TeaEncipheredLength(size_t text_length) {
  return text_length + kFixedOverhead + FillFor(text_length);
}

void TeaEncrypt(const uint8_t* text, size_t text_length, const TeaKey& key, uint8_t* output,
                size_t& length, TeaRandomSource random) {
  const PlainStream stream(text, text_length, random ? random : &std::rand);
  length = TeaEncipheredLength(text_length);
  // The first block is chained against zeros on both sides.
  uint8_t previous_cipher[kTeaBlockSize] = {};
  uint8_t previous_mixed[kTeaBlockSize] = {};
  for (size_t offset = 0; offset < length; offset += kTeaBlockSize) {
    uint8_t mixed[kTeaBlockSize];
    for (size_t i = 0; i < kTeaBlockSize; ++i) {
      mixed[i] = stream.ByteAt(offset + i) ^ previous_cipher[i];
    }
    uint8_t* cipher = output + offset;
    TeaEncryptBlock(mixed, key, cipher);
    // XORs the fresh cipher block with the previous block's pre-cipher input, in place in
    // `output`.
    XorBlock(cipher, previous_mixed, cipher);
    std::memcpy(previous_cipher, cipher, kTeaBlockSize);
    std::memcpy(previous_mixed, mixed, kTeaBlockSize);
  }
}

bool TeaDecrypt(const uint8_t* input, size_t count, const TeaKey& key, uint8_t* output,
                size_t& length) {
  // The shortest layout is 16 bytes (n = 0 gives fill 6, so 0 + 10 + 6). Input that is shorter, or
  // not block-aligned, cannot decode.
  if (count % kTeaBlockSize != 0 || count < 2 * kTeaBlockSize) return false;

  uint8_t mixed[kTeaBlockSize];
  TeaDecryptBlock(input, key, mixed);
  // Deciphering the first block is enough to learn the fill from the header's low three bits.
  const size_t fill = mixed[0] & 7;
  // Rejects counts too small for the stated fill and texts larger than the capacity passed in
  // `length`; `length` is overwritten only after these checks.
  if (count < fill + kFixedOverhead || count - fill - kFixedOverhead > length) return false;
  const size_t text_length = count - fill - kFixedOverhead;
  length = text_length;

  const size_t text_start = 3 + fill;
  const size_t text_end = text_start + text_length;
  bool tail_is_zero = true;
  const uint8_t no_cipher[kTeaBlockSize] = {};
  for (size_t offset = 0; offset < count; offset += kTeaBlockSize) {
    if (offset > 0) {
      uint8_t chained[kTeaBlockSize];
      // Removes the post-cipher XOR using the previous block's pre-cipher value, still held in
      // `mixed`, before deciphering.
      XorBlock(input + offset, mixed, chained);
      TeaDecryptBlock(chained, key, mixed);
    }
    // The pre-cipher XOR used the previous cipher block, or zeros for the first block.
    const uint8_t* previous_cipher = offset > 0 ? input + offset - kTeaBlockSize : no_cipher;
    for (size_t i = 0; i < kTeaBlockSize; ++i) {
      const size_t position = offset + i;
      const uint8_t plain = mixed[i] ^ previous_cipher[i];
      // Bytes before text_start are discarded, and every byte from text_end on must be zero. With
      // n = 5 and fill 1, the text sits at positions 4 to 8 and the tail at 9 to 15.
      if (position >= text_end) {
        tail_is_zero = tail_is_zero && plain == 0;
      } else if (position >= text_start) {
        output[position - text_start] = plain;
      }
    }
  }
  // The result rests only on the tail check; text bytes have been written to `output` either way.
  return tail_is_zero;
}

}  // namespace framework
