#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start (the monotonic clock), cut to 32 bits
// so that it wraps like the tick count the program's timing logic expects.
uint32_t TickCount();

// The same clock without the cut.
uint64_t TickCount64();

}  // namespace platform
