/*
 * Checks the mapping between level letters and mask bits. The cases put E at 0x01 and T at 0x02,
 * and show that lower case, repeats and other bytes add nothing. LevelLetter names the lowest set
 * level and gives an empty string when no known bit is set.
 */
#include "framework/log/log_levels.h"

#include <gtest/gtest.h>

using namespace framework;

namespace {

TEST(LogLevelsTest, OnlyUpperCaseLevelLettersSelectLevels) {
  struct Case {
    const char* letters;
    uint32_t mask;
  } cases[] = {
      {"", 0},       {"ET", 0x03},   {"et", 0},          {"CWDVTE", 0x3F},
      {"TT", 0x02},  {" T,x;E ", 0x03}, {"\xC3\x89T", 0x02},  // "É" is not "E"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelMaskFromLetters(c.letters), c.mask) << c.letters;
  }
}

TEST(LogLevelsTest, LineLetterIsTheLowestLevelInOrderETVDWC) {
  EXPECT_STREQ(LevelLetter(0x22), "T");
  EXPECT_STREQ(LevelLetter(0x3F), "E");
  EXPECT_STREQ(LevelLetter(0x30), "W");
  EXPECT_STREQ(LevelLetter(0x20), "C");
  EXPECT_STREQ(LevelLetter(0x40), "");
}

}  // namespace
