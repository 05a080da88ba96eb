#pragma once

#include <cstdint>

namespace framework {

// The crash handler's one log line, written by the delivery thread of the
// crash hand-off (never inside the signal handler).
void LogCrashPoint(uintptr_t address);

}  // namespace framework
