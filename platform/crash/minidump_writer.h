#pragma once

#include <cstddef>

#include "platform/crash/crash_signals.h"
#include "platform/crash/dump_helper.h"

// Writes crash dumps in the Minidump file format ("MDMP"), which crash tools
// and debuggers read. A dump holds every thread of the process with its
// registers and stack, the memory list of those stacks and of the window
// around the faulting instruction, the loaded modules with their build ids,
// the exception, system and misc information (the process id) and the
// process's memory map. The other threads are read by a helper process
// (dump_helper.h); when the helper cannot do that, the dump holds the
// crashing thread only.
namespace platform {

struct MinidumpResult {
  bool written = false;  // a complete dump is in the file
  size_t thread_count = 0;
  // How the helper ended. Anything but kWritten and kWriteFailed means the
  // dump holds the crashing thread only; `detail` then says why.
  DumpHelperEnd helper_end = DumpHelperEnd::kNotStarted;
  int detail = 0;
};

// Gathers ahead of any crash what a dump needs and a signal handler cannot
// ask for (processor, system version, the helper's stack). Calling it again
// refreshes the system information.
void PrepareMinidumpWriter();

// Writes the dump of `event` into the open, empty file `fd`, waiting at most
// `helper_wait_ms` milliseconds for the helper. Safe inside a fatal-signal
// handler: no allocation, no locks, only system calls and memory prepared
// beforehand. Only one thread may write at a time.
MinidumpResult WriteMinidump(int fd, const CrashEvent& event, int helper_wait_ms);

}  // namespace platform
