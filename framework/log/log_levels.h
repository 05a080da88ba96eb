#pragma once

#include <cstdint>
#include <string_view>

namespace framework {

// Log levels: one bit each in a logger's masks, one letter each in
// "LogConfig.ini" and in every line.
enum LogLevelBit : uint32_t {
  kLogE = 0x01,
  kLogT = 0x02,
  kLogV = 0x04,
  kLogD = 0x08,
  kLogW = 0x10,
  kLogC = 0x20,
};

// The bits of the level letters in `letters`; any other character (lower-case
// letters too) is ignored.
uint32_t LevelMaskFromLetters(std::string_view letters);

// The letter of the lowest level among `levels` ("" when it holds none).
const char* LevelLetter(uint32_t levels);

}  // namespace framework
