#pragma once

#include <cstdint>

#include "platform/crash/dump_helper.h"

namespace framework {

// The crash handler's log lines, written by the delivery thread of the crash
// hand-off (never inside the signal handler).

// The fault address.
void LogCrashPoint(uintptr_t address);

// Why the dump holds only the crashing thread: how the dump helper ended
// and its detail (an error number, the helper's wait status, or the wait in
// milliseconds).
void LogCrashingThreadOnlyDump(platform::DumpHelperEnd end, int detail);

}  // namespace framework
