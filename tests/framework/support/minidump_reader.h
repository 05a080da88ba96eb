#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads back the parts of a Minidump file that our crash handler writes, and
// checks that every location in it lies inside the file.
struct MinidumpModule {
  uint64_t base = 0;
  uint32_t size = 0;
  std::string name;  // UTF-8 (ASCII only is decoded faithfully)
  std::vector<uint8_t> build_id;  // from an ELF code-view record; empty without one
};

struct MinidumpMemory {
  uint64_t start = 0;
  uint32_t size = 0;
};

struct MinidumpContents {
  std::vector<uint32_t> stream_types;
  // Exception stream.
  uint32_t exception_thread_id = 0;
  uint32_t exception_code = 0;
  uint64_t exception_address = 0;
  std::vector<uint64_t> exception_parameters;
  uint64_t context_rip = 0;
  uint64_t context_rsp = 0;
  uint32_t context_flags = 0;
  // Thread list.
  std::vector<uint32_t> thread_ids;
  uint64_t stack_start = 0;  // of the first thread
  uint32_t stack_size = 0;
  std::vector<uint8_t> stack_bytes;
  // System information.
  uint16_t architecture = 0;
  uint32_t platform_id = 0;
  std::string version_text;
  // Module list.
  std::vector<MinidumpModule> modules;
  // Memory list.
  std::vector<MinidumpMemory> memory;
  // Misc information: 0 when the dump names no process id.
  uint32_t process_id = 0;
  // The Linux maps stream's text; empty without one.
  std::string maps;
};

// False (with a reason in `error`) when the file is not a valid dump.
bool ReadMinidump(const std::string& path, MinidumpContents* contents, std::string* error);
