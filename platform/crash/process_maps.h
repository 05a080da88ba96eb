#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The memory map of a process as /proc/<pid>/maps lists it, read inside a
// crash into storage prepared in advance (one map at a time).
namespace platform {

struct MemoryMapping {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;  // in the mapped file
  bool readable = false;
  bool executable = false;
  const char* path = nullptr;  // into the map's text; not terminated; empty for anonymous memory
  size_t path_length = 0;
};

class ProcessMaps {
 public:
  // Reads the map of `pid`. False when it cannot be opened. A map larger
  // than the storage keeps its first lines.
  bool Read(pid_t pid);

  // Takes the map from `text` (which must stay alive) instead.
  void Parse(const char* text, size_t length);

  const char* text() const { return text_; }
  size_t text_length() const { return text_length_; }
  size_t count() const { return count_; }
  const MemoryMapping& at(size_t index) const { return mappings_[index]; }

  // The mapping holding `address`, or null.
  const MemoryMapping* Find(uint64_t address) const;

 private:
  void AddLine(const char* line, const char* end);

  const char* text_ = nullptr;
  size_t text_length_ = 0;
  MemoryMapping* mappings_ = nullptr;
  size_t count_ = 0;
};

}  // namespace platform
