#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

// The MD5 message digest (RFC 1321). Used for identifiers, not for security.

struct Md5Context {
  uint32_t state[4];    // chaining words
  uint64_t bit_count;   // message length so far, in bits
  uint8_t buffer[64];   // bytes of the block not yet transformed
  uint8_t digest[16];   // the result, once finished
  bool finished;
};

void Md5Init(Md5Context& context);

// Adds `length` bytes; ignored once the context is finished.
void Md5Update(Md5Context& context, const void* data, size_t length);

// Pads the message, stores the digest in `context.digest` and wipes the rest
// of the working state. Calling it again changes nothing.
void Md5Final(Md5Context& context);

// One compression step over a 64-byte block.
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// Writes `length` bytes (a multiple of 4) of `input` words in little-endian
// order.
void Md5Encode(uint8_t* output, const uint32_t* input, size_t length);

// The digest as 32 lower-case hexadecimal digits.
std::string Md5DigestHex(const uint8_t digest[16]);

// The hexadecimal MD5 of the text's bytes up to its first NUL.
std::string Md5Hex(std::string_view text);

}  // namespace framework
