/*
 * Computes MD5 digests incrementally. Md5Init sets the chaining words, and Md5Update buffers bytes
 * until a 64-byte block is complete, feeding each full block to Md5Transform. Md5Final pushes the
 * padding and the bit length through Md5Update, then encodes the state into the digest. It then
 * marks the context finished and wipes the state, count and buffer, so later Update or Final calls
 * do nothing. Md5Hex chains these steps over a string and formats the digest with Md5DigestHex.
 */
#include "framework/crypto/md5.h"

#include <cstring>

namespace framework {

namespace {

// Padding source: one 0x80 byte followed by zeros. Md5Final takes only the prefix it needs, at
// most 64 bytes.
constexpr uint8_t kPadding[64] = {0x80};

// Per-round shift amounts and the additive constants floor(abs(sin(i + 1)) * 2^32).
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Callers pass shifts between 4 and 23 only, so neither shift amount reaches 32.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Assembles each group of 4 bytes into one word, least significant byte first.
void Decode(uint32_t* output, const uint8_t* input, size_t length) {
  for (size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[i] = uint32_t{input[j]} | (uint32_t{input[j + 1]} << 8) | (uint32_t{input[j + 2]} << 16) |
                (uint32_t{input[j + 3]} << 24);
  }
}

// Wipes through a volatile pointer so the compiler keeps the stores.
void Wipe(void* data, size_t length) {
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) bytes[i] = 0;
}

}  // namespace

void Md5Init(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.bit_count = 0;
  std::memset(context.buffer, 0, sizeof(context.buffer));
  std::memset(context.digest, 0, sizeof(context.digest));
  context.finished = false;
}

void Md5Update(Md5Context& context, const void* data, size_t length) {
  if (context.finished || length == 0) return;
  const uint8_t* input = static_cast<const uint8_t*>(data);
  // Byte offset within the current block, derived from the bits counted so far: after 70 bytes the
  // count is 560, 560 >> 3 = 70, and 70 & 0x3F = 6.
  size_t index = static_cast<size_t>((context.bit_count >> 3) & 0x3F);
  context.bit_count += static_cast<uint64_t>(length) << 3;
  size_t room = 64 - index;
  size_t done = 0;
  // Runs only when the new bytes complete the pending block. It fills and transforms that block,
  // then transforms whole 64-byte blocks straight from `input`; the remainder, under 64 bytes, is
  // buffered from offset 0.
  if (length >= room) {
    std::memcpy(&context.buffer[index], input, room);
    Md5Transform(context.state, context.buffer);
    for (done = room; done + 63 < length; done += 64) Md5Transform(context.state, &input[done]);
    index = 0;
  }
  // Worked example: index 6, length 100 gives room 58. The filled block is transformed, the loop
  // test 58 + 63 < 100 fails, and the last 42 bytes land in buffer[0..41].
  std::memcpy(&context.buffer[index], &input[done], length - done);
}

void Md5Final(Md5Context& context) {
  if (context.finished) return;
  uint8_t bits[8];
  // The length is captured before padding, because the padding calls to Md5Update add to
  // bit_count.
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<uint8_t>(context.bit_count >> (8 * i));
  size_t index = static_cast<size_t>((context.bit_count >> 3) & 0x3F);
  // Pads the buffered length up to 56 mod 64, leaving 8 bytes for the length. Index 6 takes 50
  // bytes; index 60 takes 60 bytes and spills into one more block.
  size_t padding = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, padding);
  // These 8 bytes complete the block exactly, so Md5Update transforms it and leaves nothing
  // buffered.
  Md5Update(context, bits, sizeof(bits));
  Md5Encode(context.digest, context.state, sizeof(context.digest));
  Wipe(context.state, sizeof(context.state));
  Wipe(&context.bit_count, sizeof(context.bit_count));
  Wipe(context.buffer, sizeof(context.buffer));
  context.finished = true;
}

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  Decode(x, block, 64);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    // Four rounds of 16 steps; each round picks its own mixing function, message-word order and
    // row of shifts.
    int round = i / 16;
    uint32_t f;
    int word;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        word = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        word = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        word = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        word = (7 * i) % 16;
        break;
    }
    uint32_t rotated = RotateLeft(a + f + x[word] + kSines[i], kShifts[round][i % 4]);
    // Rotates the registers: a takes d, d takes c, c takes b, and b gains the rotated sum.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // Adding the block's result to the incoming state chains each block to all earlier ones.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  Wipe(x, sizeof(x));
}

void Md5Encode(uint8_t* output, const uint32_t* input, size_t length) {
  for (size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<uint8_t>(input[i]);
    output[j + 1] = static_cast<uint8_t>(input[i] >> 8);
    output[j + 2] = static_cast<uint8_t>(input[i] >> 16);
    output[j + 3] = static_cast<uint8_t>(input[i] >> 24);
  }
}

std::string Md5DigestHex(const uint8_t digest[16]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (int i = 0; i < 16; ++i) {
    // Each byte yields two digits, high nibble first.
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

std::string Md5Hex(std::string_view text) {
  // Drops everything from the first NUL on; with no NUL, find returns npos and substr keeps the
  // whole view.
  text = text.substr(0, text.find('\0'));
  Md5Context context;
  Md5Init(context);
  Md5Update(context, text.data(), text.size());
  Md5Final(context);
  return Md5DigestHex(context.digest);
}

}  // namespace framework
