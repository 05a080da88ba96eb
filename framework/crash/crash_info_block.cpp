/*
 * Builds the crash-info record once and keeps it for the process: BlockSize and FillBlock lay out
 * a zero-filled fixed part of kFixedBytes followed by five UTF-16LE strings. CreateCrashInfoBlock
 * allocates and fills it, then publishes the pointer, and SetCrashInfoField later patches 32-bit
 * fields in place. The strings are rebuilt from the same Values on each call, so BlockSize and
 * FillBlock agree on their sizes.
 */
#include "framework/crash/crash_info_block.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crash/signal_safe_text.h"

namespace framework {

namespace crash_info {
namespace {

constexpr const char* kProductName = "VexaTallowbox";
constexpr const char* kProductFile = "VexaTallowbox.exe";

// Little-endian: byte 0 gets the lowest eight bits.
void Put32(uint8_t* block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* block, size_t offset, uint16_t value) {
  block[offset] = static_cast<uint8_t>(value);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Two bytes per input byte always suffice, since UTF-16 never needs more bytes than UTF-8 for a
// character; e.g. "ab" gets a 6-byte buffer, 4 used, then the terminator at 4 and 5.
std::vector<uint8_t> Utf16Le(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() * 2 + 2);
  size_t used = platform::Utf8ToUtf16Le(text.data(), text.size(), bytes.data(), bytes.size() - 2);
  bytes.resize(used + 2);  // with its terminator
  bytes[used] = 0;
  bytes[used + 1] = 0;
  return bytes;
}

// The order of this list is the order of the offset table and of the strings in the block.
std::vector<std::vector<uint8_t>> Strings(const Values& values) {
  return {Utf16Le(kProductName), Utf16Le(kProductName), Utf16Le(values.text), Utf16Le(kProductFile),
          Utf16Le(values.executable_path)};
}

}  // namespace

// Fixed part plus each string with its terminator; e.g. a text of "ab" adds 6 bytes.
size_t BlockSize(const Values& values) {
  size_t size = kFixedBytes;
  for (const auto& text : Strings(values)) size += text.size();
  return size;
}

void FillBlock(const Values& values, uint8_t* block) {
  size_t size = BlockSize(values);
  memset(block, 0, size);
  Put32(block, kTotalSizeOffset, static_cast<uint32_t>(size));
  Put32(block, kProcessIdOffset, values.process_id);
  Put32(block, kThreadIdOffset, values.thread_id);
  // This system has no process environment block: the field stays 0.
  Put32(block, 44, 2052);
  Put32(block, 1368, 1);
  Put16(block, kVersionOffset, values.first_version);
  Put16(block, kVersionOffset + 2, values.second_version);
  Put32(block, kVersionOffset + 4, values.third_version);
  block[1520] = 1;
  block[1521] = 1;
  size_t offset = kFixedBytes;
  size_t index = 0;
  for (const auto& text : Strings(values)) {
    // Five 4-byte entries starting at kStringOffsetsOffset end exactly at kVersionOffset.
    Put32(block, kStringOffsetsOffset + 4 * index++, static_cast<uint32_t>(offset));
    memcpy(block + offset, text.data(), text.size());
    offset += text.size();
  }
}

}  // namespace crash_info

namespace {
std::atomic<uint8_t*> g_block{nullptr};
}  // namespace

uint8_t* CrashInfoBlock() { return g_block.load(); }

void SetCrashInfoField(size_t offset, uint32_t value) {
  uint8_t* block = g_block.load();
  // Only the fixed part can be written, so the strings are never overwritten; plain byte stores,
  // no allocation.
  if (block == nullptr || offset + 4 > crash_info::kFixedBytes) return;
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void CreateCrashInfoBlock(const crash_info::Values& values) {
  if (g_block.load() != nullptr) return;
  size_t size = crash_info::BlockSize(values);
  // Kept for the life of the process, on purpose.
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) return;
  crash_info::FillBlock(values, block);
  // Published only after filling, so any reader of the pointer sees a complete block.
  g_block.store(block);
}

}  // namespace framework
