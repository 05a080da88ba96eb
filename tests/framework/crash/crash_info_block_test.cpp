/*
 * Checks that crash_info::BlockSize and FillBlock lay out one byte block with fixed little-endian
 * fields at set offsets, a table of five string offsets at 1492, and five NUL-terminated UTF-16LE
 * strings packed from offset 1528 on. The block is pre-filled with 0xCC, and the helpers Le and
 * StringAt read it back on their own, so every checked field must really have been written by
 * FillBlock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/crash/crash_info_block.h"

using namespace framework;

namespace {

// Builds the value from the highest byte down, shifting left each step: bytes 0x92 0x10 0x00 0x00
// at width 4 give 0x1092, which is 4242.
uint32_t Le(const std::vector<uint8_t>& block, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | block[offset + i];
  return value;
}

std::u16string StringAt(const std::vector<uint8_t>& block, size_t offset) {
  std::u16string text;
  // Takes two bytes per unit, low byte first, and stops at a zero unit or when fewer than two
  // bytes remain, so an unterminated string ends at the block's end.
  for (size_t at = offset; at + 1 < block.size(); at += 2) {
    char16_t unit = static_cast<char16_t>(block[at] | (block[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

TEST(CrashInfoBlockTest, LayoutHoldsTheFixedFieldsAndTheFiveStrings) {
  crash_info::Values values;
  values.text = "/opt/orbweld/Orbweld Downloader";
  values.executable_path = "/opt/orbweld/\xC3\xA9t\xC3\xA9";  // "été": two bytes in, one unit out
  values.first_version = 0x0102;
  values.second_version = 0x0304;
  values.third_version = 0x05060708;
  values.process_id = 4242;
  values.thread_id = 4343;

  size_t size = crash_info::BlockSize(values);
  const std::vector<std::u16string> strings = {u"VexaTallowbox", u"VexaTallowbox", u"/opt/orbweld/Orbweld Downloader",
                                               u"VexaTallowbox.exe", u"/opt/orbweld/\u00E9t\u00E9"};
  // The fixed part is 1528 bytes; each string adds two bytes per UTF-16 unit plus a two-byte
  // terminator, so "VexaTallowbox" (13 units) adds 28.
  size_t expected_size = 1528;
  for (const auto& text : strings) expected_size += 2 * (text.size() + 1);
  ASSERT_EQ(size, expected_size);

  // Filling with 0xCC means the zero checks below pass only if FillBlock wrote those zeros itself.
  std::vector<uint8_t> block(size, 0xCC);
  crash_info::FillBlock(values, block.data());

  const struct {
    size_t offset;
    int width;
    uint32_t value;
  } fields[] = {
      {0, 4, static_cast<uint32_t>(size)}, {4, 4, 0}, {8, 4, 0}, {12, 4, 0}, {16, 4, 4242}, {20, 4, 4343},
      {24, 4, 0}, {28, 4, 0}, {32, 4, 0}, {36, 4, 0}, {40, 4, 0}, {44, 4, 2052}, {844, 4, 0}, {1368, 4, 1},
      {1512, 2, 0x0102}, {1514, 2, 0x0304}, {1516, 4, 0x05060708}, {1520, 1, 1}, {1521, 1, 1}, {1522, 4, 0},
      {100, 4, 0}, {1000, 4, 0},  // zero-filled elsewhere
  };
  for (const auto& field : fields) {
    EXPECT_EQ(Le(block, field.offset, field.width), field.value) << "offset " << field.offset;
  }

  size_t expected_offset = 1528;
  for (size_t i = 0; i < strings.size(); ++i) {
    // Five 4-byte entries from 1492 to 1511 sit just before the versions at 1512; each must point
    // at the end of the previous string, starting at 1528.
    uint32_t offset = Le(block, 1492 + 4 * i, 4);
    EXPECT_EQ(offset, expected_offset) << "string " << i;
    EXPECT_EQ(StringAt(block, offset), strings[i]) << "string " << i;
    expected_offset += 2 * (strings[i].size() + 1);
  }
}

}  // namespace
