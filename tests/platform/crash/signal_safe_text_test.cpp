/*
 * Checks the fixed-buffer text helpers used for crash output: hex formatting with a minimum digit
 * count in upper or lower case, and UTF-8 to UTF-16LE conversion that puts U+FFFD in place of bad
 * input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/crash/signal_safe_text.h"

namespace {

TEST(SignalSafeTextTest, HexAndUtf16Conversions) {
  char text[32];
  // The second argument is the minimum digit count: 16 pads with leading zeros, 1 gives only the
  // significant digits, and zero still prints one digit; the return counts digits without the
  // terminator.
  EXPECT_EQ(platform::FormatHexUpper(0x7E5000, 16, text, sizeof(text)), 16u);
  EXPECT_STREQ(text, "00000000007E5000");
  EXPECT_EQ(platform::FormatHexUpper(0x7E5000, 1, text, sizeof(text)), 6u);
  EXPECT_STREQ(text, "7E5000");
  EXPECT_EQ(platform::FormatHexUpper(0, 1, text, sizeof(text)), 1u);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(platform::FormatHexLower(0xFFFFFFFFFFFFFFFFull, 1, text, sizeof(text)), 16u);
  EXPECT_STREQ(text, "ffffffffffffffff");
  // 0x123 needs three digits plus a terminator, more than the three bytes given, so the call
  // returns zero.
  EXPECT_EQ(platform::FormatHexUpper(0x123, 1, text, 3), 0u);  // no room for the terminator

  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},     // a surrogate pair
      {"a\xFF" "b", u"a\uFFFDb"},              // invalid byte
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"}, // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xC3", u"\uFFFD"},                     // cut sequence
  };
  for (const auto& c : cases) {
    uint8_t out[64];
    size_t bytes = platform::Utf8ToUtf16Le(c.utf8.data(), c.utf8.size(), out, sizeof(out));
    std::u16string converted;
    // Each code unit is rebuilt from two little-endian bytes.
    for (size_t i = 0; i < bytes; i += 2) converted.push_back(static_cast<char16_t>(out[i] | (out[i + 1] << 8)));
    EXPECT_EQ(converted, c.utf16) << c.utf8;
  }

  // A pair that does not fit is left out whole.
  uint8_t small[4];
  // 'a' takes two bytes; the emoji's surrogate pair needs four more, which do not fit in the two
  // left, so the result stops at 2.
  EXPECT_EQ(platform::Utf8ToUtf16Le("a\xF0\x9F\x98\x80", 5, small, sizeof(small)), 2u);
}

}  // namespace
