#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crash/process_memory.h"

namespace platform {

// The most bytes of a build id that a dump keeps (the usual ids have 20).
inline constexpr size_t kMaxBuildIdBytes = 64;

// Reads the GNU build id of the ELF image loaded at `base` in the process
// behind `memory`, from the image's note segments in memory (the file on
// disk may have changed since it was loaded). Returns the id's length, 0
// when the image has none or its headers cannot be read.
size_t ReadElfBuildId(const ProcessMemory& memory, uint64_t base, uint8_t* out, size_t out_size);

}  // namespace platform
