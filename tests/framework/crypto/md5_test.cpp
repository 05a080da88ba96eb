/*
 * Checks the project's MD5 against the standard test vectors and against OpenSSL for every length
 * from 0 to 130 fed in several chunk sizes, and checks that Md5Final wipes the working state, that
 * Md5Hex stops at a NUL and that Md5Encode writes words low byte first. OwnMd5Hex runs the Init,
 * Update, Final order the context needs, while OpenSslMd5Hex serves as the independent reference.
 */
#include "framework/crypto/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

using namespace framework;

namespace {

// Both digests go through Md5DigestHex, so only the digest bytes are compared, not two hex
// formatters.
std::string OpenSslMd5Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
  return Md5DigestHex(digest);
}

std::string OwnMd5Hex(const std::vector<uint8_t>& data, size_t chunk) {
  Md5Context context;
  Md5Init(context);
  // The last chunk is shorter: length 130 in chunks of 64 is fed as 64, 64, then 2.
  for (size_t done = 0; done < data.size(); done += chunk) {
    Md5Update(context, data.data() + done, std::min(chunk, data.size() - done));
  }
  Md5Final(context);
  return Md5DigestHex(context.digest);
}

TEST(Md5Test, MatchesTheReferenceVectors) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5Test, AgreesWithOpenSslAcrossEveryPaddingEdge) {
  // Lengths 0 to 130 cover 55 and 56 and 119 and 120, where MD5 padding spills into an extra
  // block, plus inputs longer than two 64-byte blocks.
  for (size_t length = 0; length <= 130; ++length) {
    std::vector<uint8_t> data(length);
    // Deterministic, varied bytes, so every length hashes different data.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::string expected = OpenSslMd5Hex(data);
    // Whole, byte by byte, and in chunks that straddle block boundaries.
    for (size_t chunk : {size_t{200}, size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}}) {
      EXPECT_EQ(OwnMd5Hex(data, chunk), expected) << "length " << length << " chunk " << chunk;
    }
  }
}

TEST(Md5Test, HexStopsAtTheFirstNul) {
  // Only "abc" is hashed, so the digest matches plain "abc".
  EXPECT_EQ(Md5Hex(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, FinalWipesTheWorkingStateAndKeepsTheDigest) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, "abc", 3);
  Md5Final(context);
  EXPECT_TRUE(context.finished);
  EXPECT_EQ(Md5DigestHex(context.digest), "900150983cd24fb0d6963f7d28e17f72");
  // After Final, state, bit_count and buffer are all zero while the digest is kept.
  for (uint32_t word : context.state) EXPECT_EQ(word, 0u);
  EXPECT_EQ(context.bit_count, 0u);
  for (uint8_t byte : context.buffer) EXPECT_EQ(byte, 0);

  // A finished context takes no more input.
  Md5Update(context, "def", 3);
  // The finished flag makes the later Update and Final no-ops, so the digest still belongs to
  // "abc".
  Md5Final(context);
  EXPECT_EQ(Md5DigestHex(context.digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, EncodeWritesWordsLittleEndian) {
  const uint32_t words[2] = {0x67452301, 0x01020304};
  uint8_t bytes[8] = {};
  Md5Encode(bytes, words, sizeof(bytes));
  // Each 32-bit word goes out low byte first: 0x67452301 becomes 01 23 45 67.
  const uint8_t expected[8] = {0x01, 0x23, 0x45, 0x67, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(expected, expected + 8));
}

}  // namespace
