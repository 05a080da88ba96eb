#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace framework {

// A fixed-layout record about this process, written when the crash handler is
// installed and kept for the life of the process (little-endian, zero-filled,
// followed by five NUL-terminated UTF-16LE strings).
namespace crash_info {

inline constexpr size_t kFixedBytes = 1528;
inline constexpr size_t kTotalSizeOffset = 0;
inline constexpr size_t kInstalledFlagOffset = 4;      // set to 1 by the manager after installation
inline constexpr size_t kOverflowStackBaseOffset = 8;   // written on a stack overflow
inline constexpr size_t kOverflowStackLimitOffset = 12;
inline constexpr size_t kProcessIdOffset = 16;
inline constexpr size_t kThreadIdOffset = 20;
inline constexpr size_t kMarkerOffset = 28;             // set to 12345678 by the manager
inline constexpr size_t kEnvironmentBlockOffset = 40;
inline constexpr size_t kStringOffsetsOffset = 1492;
inline constexpr size_t kVersionOffset = 1512;

struct Values {
  std::string text;             // the text given at installation
  std::string executable_path;  // the executable's full path
  uint16_t first_version = 0;
  uint16_t second_version = 0;
  uint32_t third_version = 0;
  uint32_t process_id = 0;
  uint32_t thread_id = 0;
};

// Size of the block for these values.
size_t BlockSize(const Values& values);

// Writes the block into `block`, which holds BlockSize(values) bytes.
void FillBlock(const Values& values, uint8_t* block);

}  // namespace crash_info

// The process's block, or null when none was allocated (before installation,
// or when the allocation failed).
uint8_t* CrashInfoBlock();

// Stores a 32-bit number into the process's block; nothing without a block.
// Safe inside a signal handler.
void SetCrashInfoField(size_t offset, uint32_t value);

// Allocates the process's block (once; later calls change nothing).
void CreateCrashInfoBlock(const crash_info::Values& values);

}  // namespace framework
