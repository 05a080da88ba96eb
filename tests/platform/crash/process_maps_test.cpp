/*
 * Parses a fixed text in the kernel's maps format and checks what is built on it: the mappings
 * themselves, the modules found among them, the stack range chosen for a stack pointer, and the
 * code window around an address. The fixture parses kMaps before each test, so every mapping index
 * below counts the lines of kMaps in order with the one non-mapping line skipped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crash/dump_memory_ranges.h"
#include "platform/crash/dump_modules.h"
#include "platform/crash/process_maps.h"

namespace {

// A memory map as the kernel writes it: a program with its anonymous data
// after it, the heap, a font file mapped for reading, a thread stack below
// its guard page, the C library, a library whose path holds blanks, a line
// that is no mapping, the main stack and the vdso.
const std::string kMaps =
    "559a5e400000-559a5e401000 r--p 00000000 fd:01 100                        /opt/app/prog\n"
    "559a5e401000-559a5e402000 r-xp 00001000 fd:01 100                        /opt/app/prog\n"
    "559a5e402000-559a5e403000 r--p 00002000 fd:01 100                        /opt/app/prog\n"
    "559a5e403000-559a5e404000 rw-p 00003000 fd:01 100                        /opt/app/prog\n"
    "559a5e404000-559a5e405000 rw-p 00000000 00:00 0 \n"
    "559a5f000000-559a5f021000 rw-p 00000000 00:00 0                          [heap]\n"
    "7f0000000000-7f0000100000 r--p 00000000 fd:01 200                        /usr/share/fonts/x.ttf\n"
    "7f0000200000-7f0000201000 ---p 00000000 00:00 0 \n"
    "7f0000201000-7f0000a01000 rw-p 00000000 00:00 0 \n"
    "7f0001000000-7f0001028000 r--p 00000000 fd:01 300                        /usr/lib/libc.so.6\n"
    "7f0001028000-7f000119d000 r-xp 00028000 fd:01 300                        /usr/lib/libc.so.6\n"
    "7f000119d000-7f00011f5000 r--p 0019d000 fd:01 300                        /usr/lib/libc.so.6\n"
    "7f00011f5000-7f00011f9000 rw-p 001f4000 fd:01 300                        /usr/lib/libc.so.6\n"
    "7f00011f9000-7f0001206000 rw-p 00000000 00:00 0 \n"
    "7f0001300000-7f0001301000 r-xp 00000000 fd:01 400                        /opt/app/lib with blanks.so\n"
    "not a mapping\n"
    "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffc000fe000-7ffc00100000 r-xp 00000000 00:00 0                          [vdso]";

class ProcessMapsTest : public testing::Test {
 protected:
  // Parse takes a pointer and a length, so the last line of kMaps needs no line end.
  void SetUp() override { maps_.Parse(kMaps.data(), kMaps.size()); }
  platform::ProcessMaps maps_;
};

TEST_F(ProcessMapsTest, ReadsEveryMappingWithItsPathAndPermissions) {
  // Indexes count parsed mappings: 0 to 3 are the program, 4 its anonymous data, 7 the guard page,
  // 8 the thread stack, 14 the library with blanks.
  ASSERT_EQ(maps_.count(), 17u);  // the line that is no mapping is left out
  const platform::MemoryMapping& code = maps_.at(1);
  EXPECT_EQ(code.start, 0x559a5e401000u);
  EXPECT_EQ(code.end, 0x559a5e402000u);
  EXPECT_EQ(code.offset, 0x1000u);
  EXPECT_TRUE(code.readable);
  EXPECT_TRUE(code.executable);
  EXPECT_EQ(std::string(code.path, code.path_length), "/opt/app/prog");
  // Anonymous memory has no path, so its length is zero.
  EXPECT_EQ(maps_.at(4).path_length, 0u);
  EXPECT_FALSE(maps_.at(7).readable);
  // The path runs to the end of the line, so blanks inside it stay part of it.
  EXPECT_EQ(std::string(maps_.at(14).path, maps_.at(14).path_length), "/opt/app/lib with blanks.so");
  // End addresses are exclusive: the thread stack's start lies in mapping 8, but its end
  // 0x7f0000a01000 lies in no mapping, since the next one starts at 0x7f0001000000.
  EXPECT_EQ(maps_.Find(0x7f0000201000u), &maps_.at(8));
  EXPECT_EQ(maps_.Find(0x7f0000a01000u), nullptr);
}

// Modules are the files with code: a file mapped from its start, extended
// by its later mappings; a data file is none, nor are [vdso] and anonymous
// memory.
TEST_F(ProcessMapsTest, ModulesAreTheMappedFilesWithCode) {
  platform::ModuleRange modules[8];
  size_t count = platform::FindModules(maps_, modules, 8);
  struct Expected {
    std::string path;
    uint64_t base, end;
  };
  // The program's module ends at 0x559a5e404000, the end of its last file-backed mapping, not over
  // the anonymous data after it; libc likewise stops before its anonymous tail, and the font file,
  // never mapped executable, is no module.
  const std::vector<Expected> expected = {
      {"/opt/app/prog", 0x559a5e400000u, 0x559a5e404000u},
      {"/usr/lib/libc.so.6", 0x7f0001000000u, 0x7f00011f9000u},
      {"/opt/app/lib with blanks.so", 0x7f0001300000u, 0x7f0001301000u},
  };
  ASSERT_EQ(count, expected.size());
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(std::string(modules[i].path, modules[i].path_length), expected[i].path);
    EXPECT_EQ(modules[i].base, expected[i].base) << expected[i].path;
    EXPECT_EQ(modules[i].end, expected[i].end) << expected[i].path;
  }
  // No more than the room given.
  EXPECT_EQ(platform::FindModules(maps_, modules, 1), 1u);
}

TEST_F(ProcessMapsTest, StackRangesFollowTheStackPointerIntoReadableMemory) {
  const uint64_t max = platform::kMaxDumpStackBytes;
  // Worked cases: inside a thread stack the range starts at 0x7f00004fff80, 136 bytes below the
  // pointer, and runs max bytes from there; near the main stack's top it starts 128 below at
  // 0x7ffc00020e80 and is cut at the mapping's end 0x7ffc00021000; a pointer in the guard page or
  // just below the main stack starts at the readable mapping above it.
  const struct {
    const char* what;
    uint64_t stack_pointer;
    uint64_t start, end;
  } cases[] = {
      {"inside a thread stack", 0x7f0000500008u, 0x7f0000500008u - 128 - 8, 0x7f0000500008u - 136 + max},
      {"near the stack's base", 0x7ffc00020f00u, 0x7ffc00020e80u, 0x7ffc00021000u},
      {"in the guard page after an overflow", 0x7f0000200ff8u, 0x7f0000201000u, 0x7f0000201000u + max},
      {"below the main stack after an overflow", 0x7ffbfffff000u, 0x7ffc00000000u, 0x7ffc00021000u},
      {"far from any stack", 0x10000u, 0, 0},
      {"zero", 0, 0, 0},
  };
  for (const auto& c : cases) {
    platform::AddressRange range = platform::FindStackRange(maps_, c.stack_pointer);
    // Empty ranges are only checked for being empty, since their start and end need not be zero.
    EXPECT_EQ(range.end - range.start == 0, c.end == c.start) << c.what;
    if (c.end != c.start) {
      EXPECT_EQ(range.start, c.start) << c.what;
      EXPECT_EQ(range.end, c.end) << c.what;
    }
  }
}

// The window reaches kCodeWindowBytes each side of the address but is clipped to the mapping
// holding it: at 0x7f0001300010 it starts at the mapping's start 0x7f0001300000, and near the end
// it stops at 0x7f0001301000. A guard page is mapped but unreadable, so it gives the same zero
// range as unmapped memory.
TEST_F(ProcessMapsTest, CodeWindowStaysInsideReadableMemory) {
  const uint64_t window = platform::kCodeWindowBytes;
  const struct {
    const char* what;
    uint64_t address;
    uint64_t start, end;
  } cases[] = {
      {"inside code", 0x7f0001100000u, 0x7f0001100000u - window, 0x7f0001100000u + window},
      {"at the start of a mapping", 0x7f0001300010u, 0x7f0001300000u, 0x7f0001300010u + window},
      {"at the end of a mapping", 0x7f0001300ff0u, 0x7f0001300ff0u - window, 0x7f0001301000u},
      {"in unmapped memory", 0x7E5000u, 0, 0},
      {"in a guard page", 0x7f0000200800u, 0, 0},
  };
  for (const auto& c : cases) {
    platform::AddressRange range = platform::FindCodeWindow(maps_, c.address);
    EXPECT_EQ(range.start, c.start) << c.what;
    EXPECT_EQ(range.end, c.end) << c.what;
  }
}

}  // namespace
