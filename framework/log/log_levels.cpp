/*
 * Converts between level letters and level bits through one table. The table's order also decides
 * which single letter a line with several levels shows.
 */
#include "framework/log/log_levels.h"

namespace framework {

namespace {

struct LevelName {
  uint32_t bit;
  char letter;
  const char* text;
};

constexpr LevelName kLevels[] = {
    {kLogE, 'E', "E"}, {kLogT, 'T', "T"}, {kLogV, 'V', "V"},
    {kLogD, 'D', "D"}, {kLogW, 'W', "W"}, {kLogC, 'C', "C"},
};

}  // namespace

uint32_t LevelMaskFromLetters(std::string_view letters) {
  uint32_t mask = 0;
  for (char c : letters) {
    for (const LevelName& level : kLevels) {
      // A letter matching no entry adds nothing.
      if (c == level.letter) mask |= level.bit;
    }
  }
  return mask;
}

const char* LevelLetter(uint32_t levels) {
  // The first table entry present wins: kLogT|kLogD gives "T".
  for (const LevelName& level : kLevels) {
    if (levels & level.bit) return level.text;
  }
  return "";
}

}  // namespace framework
