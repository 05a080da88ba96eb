#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace framework {

// The block cipher of the enciphered files: TEA with 16 rounds, words read
// and written big-endian, and the padded chaining layout that turns a text of
// any length into whole blocks.
//
// Plain stream for a text of n bytes, fill = (8 - (n + 10) % 8) % 8:
//   1 byte   (random & 0xF8) | fill
//   fill     random bytes
//   2        random bytes
//   n        the text
//   7        zero bytes
// It is n + 10 + fill bytes long, a multiple of 8, and at least 16.

using TeaKey = std::array<uint8_t, 16>;

inline constexpr size_t kTeaBlockSize = 8;

// Source of the random bytes of the layout; only the low 8 bits of each value
// are used. The files use the C library's generator; tests pass their own.
using TeaRandomSource = int (*)();

// One block: 8 bytes in, 8 bytes out (input and output may be the same).
void TeaEncryptBlock(const uint8_t* input, const TeaKey& key, uint8_t* output);
void TeaDecryptBlock(const uint8_t* input, const TeaKey& key, uint8_t* output);

// Length of the enciphered form of a text of `text_length` bytes.
size_t TeaEncipheredLength(size_t text_length);

// Enciphers `text_length` bytes into `output`, which must hold at least
// text_length + 17 bytes, and sets `length` to the number of bytes produced.
void TeaEncrypt(const uint8_t* text, size_t text_length, const TeaKey& key, uint8_t* output,
                size_t& length, TeaRandomSource random = nullptr);

// Deciphers `count` bytes. `length` carries the capacity of `output` in and
// the text length out. False when the input is not a whole enciphered stream,
// the text would not fit, or the trailing zero check fails; the output then
// holds nothing usable.
bool TeaDecrypt(const uint8_t* input, size_t count, const TeaKey& key, uint8_t* output,
                size_t& length);

}  // namespace framework
