/*
 * Tests the TEA block cipher and the stream format built on it: known single-block values, a
 * padded layout whose first byte carries the fill count, round trips at every length, different
 * output between runs, and rejection of truncated, too-large, wrong-key or damaged input. Random
 * sources are passed in so output can be predicted: ZeroRandom and FixedRandom give fixed padding,
 * CountingRandom a changing one, and nullptr the C library's generator. Encrypt and Decrypt wrap
 * the raw calls with buffers and an in-out length.
 */
#include "framework/crypto/tea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace framework;

namespace {

const TeaKey kCountingKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

int ZeroRandom() { return 0; }
int FixedRandom() { return 0x12AB; }  // only the low byte 0xAB may be used

// Global, so the count keeps rising across calls and across tests.
int counting_state = 0;
int CountingRandom() { return counting_state++; }

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

std::vector<uint8_t> Encrypt(const std::string& text, TeaRandomSource random,
                             const TeaKey& key = kCountingKey) {
  // Seventeen bytes is the largest growth the layout cases show, e.g. 7 bytes of text become 24
  // and 15 become 32.
  std::vector<uint8_t> output(text.size() + 17);
  size_t length = 12345;  // not consulted
  TeaEncrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), key, output.data(), length,
             random);
  // TeaEncrypt sets length to the cipher size, so the vector is trimmed to it.
  output.resize(length);
  return output;
}

bool Decrypt(const std::vector<uint8_t>& cipher, std::string& text, size_t capacity,
             const TeaKey& key = kCountingKey) {
  std::vector<uint8_t> output(capacity + 1);
  // Length passes the capacity in and the deciphered text length out.
  size_t length = capacity;
  if (!TeaDecrypt(cipher.data(), cipher.size(), key, output.data(), length)) return false;
  text.assign(reinterpret_cast<const char*>(output.data()), length);
  return true;
}

TEST(TeaTest, MatchesKnownCipherValues) {
  const uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  uint8_t cipher[8];
  TeaEncryptBlock(block, kCountingKey, cipher);
  EXPECT_EQ(Hex(cipher, 8), "9b38757c61d7741b");
  uint8_t plain[8];
  TeaDecryptBlock(cipher, kCountingKey, plain);
  EXPECT_EQ(Hex(plain, 8), "0123456789abcdef");

  const std::vector<uint8_t> empty = Encrypt("", &ZeroRandom);
  EXPECT_EQ(Hex(empty.data(), empty.size()), "489903fc68ca22b1caf13da2af75727f");
}

TEST(TeaTest, LayoutPadsToWholeBlocksAndCarriesFillInFirstByte) {
  struct Case {
    size_t text_length;
    size_t cipher_length;
    uint8_t fill;
  };
  // Cipher length is the text plus ten bytes of overhead, rounded up to whole 8-byte blocks by the
  // fill: 7 bytes give 17, rounded to 24 with fill 7; 8 bytes give 18, rounded to 24 with fill 6.
  const Case cases[] = {{0, 16, 6}, {6, 16, 0}, {7, 24, 7}, {8, 24, 6}, {14, 24, 0}, {15, 32, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_length);
    const std::string text(c.text_length, 'x');
    EXPECT_EQ(TeaEncipheredLength(c.text_length), c.cipher_length);
    const std::vector<uint8_t> cipher = Encrypt(text, &FixedRandom);
    ASSERT_EQ(cipher.size(), c.cipher_length);
    // The first block deciphers straight to the first plain block.
    uint8_t first[8];
    TeaDecryptBlock(cipher.data(), kCountingKey, first);
    // The random byte 0xAB keeps its high five bits, 0xA8, and the fill count takes the low three.
    EXPECT_EQ(first[0], 0xA8 | c.fill);  // random high bits, fill in the low three
    for (size_t i = 1; i < 8; ++i) {
      // Positions 1 to 2+fill hold random bytes and the text starts at 3+fill; with fill 7 it
      // begins in the second block.
      EXPECT_EQ(first[i], i < 3u + c.fill ? 0xAB : 'x') << i;
    }
  }
}

TEST(TeaTest, RoundTripsEveryLengthWhateverTheRandomBytes) {
  std::string text;
  for (size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    std::string out;
    // Capacity equal to the text length must be enough.
    ASSERT_TRUE(Decrypt(Encrypt(text, &CountingRandom), out, length));  // exact capacity
    EXPECT_EQ(out, text);
    text.push_back(static_cast<char>(length * 37 + 1));
  }
}

TEST(TeaTest, SameTextTwiceGivesDifferentBytesThatBothDecipher) {
  const std::string text = "<Quilldrop/>";
  // Each run draws fresh random padding, so two runs of the same text give different bytes.
  const std::vector<uint8_t> first = Encrypt(text, nullptr);  // the C library's generator
  const std::vector<uint8_t> second = Encrypt(text, nullptr);
  EXPECT_NE(first, second);
  std::string out;
  ASSERT_TRUE(Decrypt(first, out, 64));
  EXPECT_EQ(out, text);
  ASSERT_TRUE(Decrypt(second, out, 64));
  EXPECT_EQ(out, text);
}

TEST(TeaTest, RejectsInputThatIsNoWholeStream) {
  const std::vector<uint8_t> cipher = Encrypt("some configuration text", &ZeroRandom);
  std::string out;
  // The full cipher is 40 bytes, since 23 bytes of text plus 10 round up to 40; cuts to 0, 8, 15
  // or 17 bytes are all rejected.
  for (size_t count : {0u, 8u, 15u, 17u}) {
    SCOPED_TRACE(count);
    const std::vector<uint8_t> cut(cipher.begin(), cipher.begin() + count);
    EXPECT_FALSE(Decrypt(cut, out, 64));
  }
  EXPECT_FALSE(Decrypt(cipher, out, 22)) << "text of 23 bytes does not fit";
  TeaKey other = kCountingKey;
  // Flipping one key bit alone must make deciphering fail.
  other[15] ^= 1;
  EXPECT_FALSE(Decrypt(cipher, out, 64, other));
}

TEST(TeaTest, AnyChangeInTheLastBlockFailsTheZeroCheck) {
  const std::vector<uint8_t> cipher = Encrypt("0123456789abcdefghij", &ZeroRandom);
  // The text is 20 bytes, so the cipher is 32; flipping bit 0x40 in any of the last 8 bytes must
  // be caught.
  for (size_t i = cipher.size() - 8; i < cipher.size(); ++i) {
    std::vector<uint8_t> damaged = cipher;
    damaged[i] ^= 0x40;
    std::string out;
    EXPECT_FALSE(Decrypt(damaged, out, 64)) << i;
  }
}

}  // namespace
