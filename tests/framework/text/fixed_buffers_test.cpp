/*
 * Tests the bounded copy, append and format helpers, whose limits are counted in UTF-16 units even
 * though the destination holds UTF-8 in a std::string. The copy and append helpers allow at most
 * 259 units, and a 260th is refused. When a helper refuses its input it leaves the destination
 * unchanged, which each test checks by starting from "old" or a known prefix.
 */
#include "framework/text/fixed_buffers.h"

#include <gtest/gtest.h>

#include <string>

using namespace framework;

namespace {

const std::string kEuro = "\xE2\x82\xAC";      // one UTF-16 unit, three bytes
const std::string kSmiley = "\xF0\x9F\x98\x80";  // two UTF-16 units

TEST(SafeWcsCopyTest, CopiesUpTo259UnitsAndOtherwiseLeavesTheDestination) {
  std::string destination = "old";
  EXPECT_TRUE(SafeWcsCopy(destination, std::string(259, 'a').c_str()));
  EXPECT_EQ(destination, std::string(259, 'a'));

  destination = "old";
  EXPECT_FALSE(SafeWcsCopy(destination, std::string(260, 'a').c_str()));
  EXPECT_FALSE(SafeWcsCopy(destination, nullptr));
  EXPECT_EQ(destination, "old");

  // The limit counts UTF-16 units, not bytes.
  EXPECT_TRUE(SafeWcsCopy(destination, (std::string(258, 'a') + kEuro).c_str()));
  EXPECT_FALSE(SafeWcsCopy(destination, (std::string(258, 'b') + kSmiley).c_str()));
  EXPECT_EQ(destination, std::string(258, 'a') + kEuro);
}

TEST(SafeWcsCopyNTest, CopiesAPrefixOfOneTo259Units) {
  struct Case {
    const char* source;
    size_t count;
    bool result;
    std::string expected;
  };
  const std::string smiley_x = kSmiley + "x";
  // count is in UTF-16 units. A count of 1 would split the smiley's pair, so nothing is copied and
  // the result is still true. Counts of 0 or above 259 are refused.
  const Case cases[] = {
      {"abcdef", 3, true, "abc"},
      {"ab", 5, true, "ab"},
      {"abcdef", 259, true, "abcdef"},
      {smiley_x.c_str(), 1, true, ""},  // never half a character
      {smiley_x.c_str(), 2, true, kSmiley},
      {"abc", 0, false, "old"},
      {"abc", 260, false, "old"},
      {nullptr, 3, false, "old"},
  };
  for (const Case& c : cases) {
    std::string destination = "old";
    EXPECT_EQ(SafeWcsCopyN(destination, c.source, c.count), c.result) << c.count;
    EXPECT_EQ(destination, c.expected) << c.count;
  }
}

TEST(SafeWcsCatTest, AppendsOnlyWhileTheTotalStaysBelow260Units) {
  std::string destination(130, 'a');
  // 130 + 129 = 259 units fits. 130 + 130 = 260 units does not.
  EXPECT_TRUE(SafeWcsCat(destination, std::string(129, 'b').c_str()));
  EXPECT_EQ(destination, std::string(130, 'a') + std::string(129, 'b'));

  destination = std::string(130, 'a');
  EXPECT_FALSE(SafeWcsCat(destination, std::string(130, 'b').c_str()));  // exactly 260
  EXPECT_FALSE(SafeWcsCat(destination, nullptr));
  EXPECT_EQ(destination, std::string(130, 'a'));
}

TEST(SafeFormatTest, KeepsTheCutTextAndReportsByTheFlag) {
  std::string buffer;
  // With size 10, the 15-character result is cut to 9 characters. The third argument decides
  // whether such a cut still counts as success.
  EXPECT_FALSE(SafeFormat(buffer, 10, false, "%s-%d", "abcdefghij", 1234));  // 15 characters
  EXPECT_EQ(buffer, "abcdefghi");
  buffer.clear();
  EXPECT_TRUE(SafeFormat(buffer, 10, true, "%s-%d", "abcdefghij", 1234));
  EXPECT_EQ(buffer, "abcdefghi");

  EXPECT_TRUE(SafeFormat(buffer, 10, false, "%s-%d", "ab", 7));
  EXPECT_EQ(buffer, "ab-7");
  EXPECT_TRUE(SafeFormat(buffer, 10, false, "%s", "123456789"));  // nine fit exactly

  buffer = "old";
  // A null format or a zero size is refused without touching the buffer, while a size of 1
  // succeeds and yields an empty string.
  EXPECT_FALSE(SafeFormat(buffer, 10, true, nullptr));
  EXPECT_FALSE(SafeFormat(buffer, 0, true, "%d", 1));
  EXPECT_EQ(buffer, "old");

  EXPECT_TRUE(SafeFormat(buffer, 1, true, "%d", 1));  // room for the terminator only
  EXPECT_EQ(buffer, "");
}

}  // namespace
