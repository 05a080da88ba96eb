#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crash/process_maps.h"

// The loaded modules (the program and its shared libraries) of a process,
// found in its memory map.
namespace platform {

struct ModuleRange {
  const char* path = nullptr;  // into the map's text; not terminated
  size_t path_length = 0;
  uint64_t base = 0;
  uint64_t end = 0;
};

// A file mapped from its start begins a module, and the file's following
// mappings extend it (anonymous mappings between them do not interrupt it).
// Only files with an executable mapping count: a data file the program maps
// is no module. Returns the number of modules written to `out`.
size_t FindModules(const ProcessMaps& maps, ModuleRange* out, size_t capacity);

}  // namespace platform
