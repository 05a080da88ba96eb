/*
 * Checks FormatText against printf results, its tolerance of wrong or missing values, and the
 * bounded variants that cut output to a UTF-16 unit or byte limit without splitting a character.
 */
#include "framework/text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/text/text_units.h"

using namespace framework;

namespace {

TEST(FormatTest, ConversionsMatchPrintf) {
  EXPECT_EQ(FormatText("%d|%5d|%-5d|%05d", 42, -7, 3, 12), "42|   -7|3    |00012");
  EXPECT_EQ(FormatText("%u %x %X %08X", 7u, 255, 255, 0xBEEFu), "7 ff FF 0000BEEF");
  // %I64d is taken as a 64-bit conversion alongside %lld.
  EXPECT_EQ(FormatText("%lld %I64d %llu", int64_t{-5000000000}, int64_t{1} << 40, uint64_t{18446744073709551615u}),
            "-5000000000 1099511627776 18446744073709551615");
  EXPECT_EQ(FormatText("%02d:%02d:%02d", 1, 2, 3), "01:02:03");
  EXPECT_EQ(FormatText("%hu.%hu", 70000, 3), "4464.3");  // h narrows as printf does
  EXPECT_EQ(FormatText("%d", 0xFFFFFFFFu), "-1");       // read at the value's width
  EXPECT_EQ(FormatText("%u", -1), "4294967295");
  EXPECT_EQ(FormatText("%s and %s", std::string("one"), "two"), "one and two");
  EXPECT_EQ(FormatText("%.3s|%5s|%-5s|", "abcdef", "ab", "ab"), "abc|   ab|ab   |");
  EXPECT_EQ(FormatText("%.2f %c %%", 3.14159, 'x'), "3.14 x %");
  EXPECT_EQ(FormatText("%*d|%.*s", 4, 9, 2, "xyz"), "   9|xy");
}

TEST(FormatTest, MismatchedOrMissingValuesAreHarmless) {
  // A value of the wrong kind is printed as what it is rather than reinterpreted.
  EXPECT_EQ(FormatText("%s", 12), "12");
  EXPECT_EQ(FormatText("%d", "text"), "text");
  // Missing values print as nothing, a trailing lone % is dropped, %n writes nothing, and an
  // unknown conversion such as %k is copied through.
  EXPECT_EQ(FormatText("%d %s"), " ");
  EXPECT_EQ(FormatText("100%"), "100");
  EXPECT_EQ(FormatText("%n%k", 1), "%k");
  EXPECT_EQ(FormatText("%s", static_cast<const char*>(nullptr)), "(null)");
  // A huge width is capped, so the result is 4096 characters, not nearly a billion.
  EXPECT_EQ(FormatText("%999999999d", 1).size(), 4096u);
}

TEST(FormatTest, BoundsCountUtf16UnitsAndKeepCharactersWhole) {
  // "é" is one unit in two bytes, "😀" two units in four bytes.
  EXPECT_EQ(CountUtf16Units("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
  // The text is 4 units; a bound of 5 takes it all, a bound of 4 does not, and the cut drops the
  // two-unit emoji whole, leaving 2 units.
  BoundedText fits = FormatBoundedUtf16(5, "%s", "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(fits.complete);
  BoundedText cut = FormatBoundedUtf16(4, "%s", "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.text, "a\xC3\xA9");  // the pair is not split
  // "aé" is 3 bytes; with a bound of 3 the two-byte é is dropped whole, leaving "a".
  BoundedText bytes = FormatBoundedBytes(3, "%s", "a\xC3\xA9");
  EXPECT_EQ(bytes.text, "a");
  EXPECT_FALSE(bytes.complete);
  // The invalid byte 0xFF counts as one unit, so the first 3 units are "ab\xFF".
  EXPECT_EQ(CutToUtf16Units("ab\xFF" "cd", 3), "ab\xFF");  // a stray byte is one unit
}

}  // namespace
