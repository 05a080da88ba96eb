/*
 * Tests the conversions between UTF-8, UTF-16 and the locale's character set, and the holders that
 * own a converted copy. Each output starts as "old" to show that a conversion replaces its output
 * rather than appending to it. Every conversion reports success even when it has to insert
 * replacement characters.
 */
#include "framework/text/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "common/locale_scope.h"

using namespace framework;

namespace {

// The UTF-8 form of U+FFFD, the character the conversions insert for input they cannot convert.
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

TEST(Utf8ToWideTest, ConvertsEveryPlaneAndReplacesInvalidBytes) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  // Each bad byte, or each byte of a cut-off or surrogate sequence, gets its own U+FFFD: the cut
  // 3-byte sequence gives two and the encoded surrogate gives three. The 4-byte character becomes
  // a surrogate pair in UTF-16.
  const Case cases[] = {
      {"", u""},
      {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},  // cut off at the end
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not text
      {std::string("ab\0cd", 5), u"ab"},  // the text ends at a NUL
  };
  for (const Case& c : cases) {
    std::u16string wide = u"old";
    EXPECT_TRUE(Utf8ToWide(c.utf8, wide));
    EXPECT_EQ(wide, c.wide) << c.utf8;
  }
}

TEST(WideToUtf8Test, ConvertsPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  // A lone high or low surrogate becomes one replacement character, and a unit that follows it is
  // still converted.
  const Case cases[] = {
      {u"", ""},
      {u"a\u00E9\u20AC\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD800)) + u"x", kReplacementUtf8 + "x"},
      {std::u16string(1, char16_t(0xDC00)), kReplacementUtf8},
      {std::u16string(u"ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    std::string utf8 = "old";
    EXPECT_TRUE(WideToUtf8(c.wide, utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(AnsiConversionTest, FollowsTheLocaleCharacterSet) {
  {
    LocaleScope locale("C");
    ASSERT_TRUE(locale.ok());
    std::u16string wide;
    EXPECT_TRUE(AnsiToWide("caf\xE9", wide));  // plain ASCII knows no 0xE9
    EXPECT_EQ(wide, u"caf\uFFFD");
    std::string utf8;
    // The length 9 keeps the embedded NUL in the input; conversion stops there, so "tail" never
    // appears in the output.
    EXPECT_TRUE(AnsiToUtf8(std::string("caf\xE9\0tail", 9), utf8));
    EXPECT_EQ(utf8, "caf" + kReplacementUtf8);
  }
  {
    // Under a UTF-8 locale the ANSI text is itself UTF-8, and the stray 0xFF becomes a single
    // replacement.
    LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    std::u16string wide;
    EXPECT_TRUE(AnsiToWide("caf\xC3\xA9", wide));
    EXPECT_EQ(wide, u"caf\u00E9");
    std::string utf8;
    EXPECT_TRUE(AnsiToUtf8("caf\xC3\xA9\xFF", utf8));
    EXPECT_EQ(utf8, "caf\xC3\xA9" + kReplacementUtf8);
  }
}

TEST(ConversionHolderTest, OwnsTheConvertedTextAndPassesNullOn) {
  // The holders convert on construction and give back nullptr for a null source rather than an
  // empty string.
  Utf8ToWideHolder wide("a\xE2\x82\xAC");
  ASSERT_NE(wide.get(), nullptr);
  EXPECT_EQ(std::u16string(wide.get()), u"a\u20AC");
  EXPECT_EQ(Utf8ToWideHolder(nullptr).get(), nullptr);

  WideToUtf8Holder utf8(u"a\u20AC");
  ASSERT_NE(utf8.get(), nullptr);
  EXPECT_STREQ(utf8.get(), "a\xE2\x82\xAC");
  EXPECT_EQ(WideToUtf8Holder(nullptr).get(), nullptr);
}

}  // namespace
