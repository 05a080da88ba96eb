/*
 * Checks DecodeUtf8Sequence, which reads one sequence at a position into a single 16-bit unit and
 * advances the position, and DecodeUtf8ToWide, which decodes a whole string or leaves its output
 * alone.
 */
#include "framework/text/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace framework;

namespace {

TEST(DecodeUtf8SequenceTest, OneUnitPerSequenceByTheLeadByte) {
  struct Case {
    std::string text;
    char16_t unit;
    size_t length;
  };
  // The unit keeps the lead byte's low bits above six bits from each continuation byte: \xC3\xA9
  // gives (0x03 << 6) | 0x29 = 0xE9, and \xC3 A gives 0xC0 | 0x01 = 0xC1.
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\x80", 0xFF80, 1},                    // a stray continuation byte widens with its sign
      {"\xBF", 0xFFBF, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0xF600, 4},        // only the last three bytes count
      {"\xF8\x81\x82\x83\x84", 0x20C4, 5},
      {"\xFC\x81\x82\x83\x84\x85", 0x3105, 6},
      {"\xC3" "A", 0xC1, 2},                  // continuation bytes are not checked
  };
  for (const Case& c : cases) {
    // The trailing z must stay unread, so the position lands exactly at the sequence's length.
    std::string text = c.text + "z";
    size_t position = 0;
    char16_t unit = 0;
    ASSERT_TRUE(DecodeUtf8Sequence(text, position, unit)) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
    EXPECT_EQ(position, c.length) << c.text;
  }
}

TEST(DecodeUtf8SequenceTest, FailsAtTheEndOrOnACutSequence) {
  struct Case {
    std::string text;
    size_t position;
  };
  const Case cases[] = {{"", 0}, {"ab", 2}, {"ab", 9}, {"\xE2\x82", 0}, {"\xF0\x9F\x98", 0}, {"a\xC3", 1}};
  for (const Case& c : cases) {
    size_t position = c.position;
    // Seven marks the unit, so a failure that writes to it shows up.
    char16_t unit = 7;
    EXPECT_FALSE(DecodeUtf8Sequence(c.text, position, unit)) << c.text;
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(unit, 7);
  }
}

TEST(DecodeUtf8ToWideTest, DecodesAllOrLeavesTheOutput) {
  std::u16string wide = u"old";
  EXPECT_TRUE(DecodeUtf8ToWide("", wide));
  EXPECT_EQ(wide, u"");

  EXPECT_TRUE(DecodeUtf8ToWide("dpi\xE2\x82\xAC\xF0\x9F\x98\x80", wide));
  EXPECT_EQ(wide, std::u16string(u"dpi\u20AC") + char16_t(0xF600));

  wide = u"old";
  EXPECT_FALSE(DecodeUtf8ToWide("UI\xE2\x82", wide));
  EXPECT_EQ(wide, u"old");
}

}  // namespace
