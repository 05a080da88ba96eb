/*
 * Tests ConvertToUtf16: bytes in a named character set become UTF-16 and replace the output. A
 * byte the set cannot map becomes U+FFFD, one per byte. An unknown set name returns false and
 * leaves the output as it was.
 */
#include "platform/locale_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConvertToUtf16Test, ConvertsFromTheNamedCharacterSet) {
  struct Case {
    std::string text;
    const char* charset;
    std::u16string wide;
  };
  const Case cases[] = {
      {"caf\xE9", "ISO-8859-1", u"caf\u00E9"},
      {"\x80", "WINDOWS-1252", u"\u20AC"},
      {"caf\xE9", "ANSI_X3.4-1968", u"caf\uFFFD"},
      {"a\xE2\x82", "UTF-8", u"a\uFFFD\uFFFD"},  // one replacement per byte
      {"", "UTF-8", u""},
      {std::string(10000, 'x'), "ISO-8859-1", std::u16string(10000, u'x')},
  };
  for (const Case& c : cases) {
    std::u16string wide = u"old";
    EXPECT_TRUE(platform::ConvertToUtf16(c.text, c.charset, wide)) << c.charset;
    EXPECT_EQ(wide, c.wide) << c.charset;
  }

  std::u16string wide = u"old";
  EXPECT_FALSE(platform::ConvertToUtf16("x", "NO-SUCH-CHARSET", wide));
  EXPECT_EQ(wide, u"old");
}

}  // namespace
