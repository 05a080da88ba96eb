#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using namespace std::string_literals;

TEST(AsciiCaseTest, OnlyAsciiLettersFoldWhateverTheLocale) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Quilldrop", "qUILLDROP", true},
      {"UTF-8", "utf-8", true},
      {"abc", "abcd", false},           // a prefix is not the same name
      {"abc\0x"s, "abc\0y"s, false},    // text after a NUL byte still counts
      {"[", "{", false},                // '[' + 32 is '{': only letters fold
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
      {"\xC9", "\xE9", false},          // the same pair in Latin-1
      {"I", "\xC4\xB1", false},         // dotless i stays apart from I
  };
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.a + " / " + c.b);
      EXPECT_EQ(platform::EqualsIgnoringAsciiCase(c.a, c.b), c.equal);
      EXPECT_EQ(platform::EqualsIgnoringAsciiCase(c.b, c.a), c.equal);
      EXPECT_EQ(platform::ToAsciiLowerCase(c.a) == platform::ToAsciiLowerCase(c.b), c.equal);
    }
  }
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(platform::EqualsIgnoringAsciiCase(u"Font\u00C9", u"fONT\u00C9"));
  EXPECT_FALSE(platform::EqualsIgnoringAsciiCase(u"\u00C9", u"\u00E9"));
}

TEST(AsciiCaseTest, StartsWithLooksAtTheTextsOwnStartOnly) {
  struct Case {
    std::string text;
    std::string prefix;
    bool starts;
  };
  const Case cases[] = {
      {"HTTPS://host", "https://", true},
      {"https://", "HTTPS://", true},  // the whole text as its prefix
      {"x", "", true},
      {"", "", true},
      {"http", "http://", false},         // shorter than the prefix
      {"a http://", "http://", false},    // found later is not at the start
      {"[b", "{b", false},                // only letters fold
      {"\xC9t\xE9", "\xE9t\xE9", false},  // Latin-1 letters stay apart
      {"ab\0c"s, "ab\0d"s, false},        // a NUL byte does not end the prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.prefix);
    EXPECT_EQ(platform::StartsWithIgnoringAsciiCase(c.text, c.prefix), c.starts);
  }
}

TEST(AsciiCaseTest, ContainsFindsThePartAnywhere) {
  EXPECT_TRUE(platform::ContainsIgnoringAsciiCase("/opt/Orbweld/Launcher", "orbweld"));
  EXPECT_TRUE(platform::ContainsIgnoringAsciiCase("/opt/Orbweld", "ORBWELD"));  // at the very end
  EXPECT_TRUE(platform::ContainsIgnoringAsciiCase("", ""));
  EXPECT_TRUE(platform::ContainsIgnoringAsciiCase("x", ""));
  EXPECT_FALSE(platform::ContainsIgnoringAsciiCase("", "x"));
  EXPECT_FALSE(platform::ContainsIgnoringAsciiCase("orbwel", "orbweld"));
  EXPECT_FALSE(platform::ContainsIgnoringAsciiCase("orb[eld", "orb{eld"));
}

}  // namespace
