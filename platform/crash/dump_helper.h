#pragma once

#include <cstddef>

#include "platform/crash/crash_signals.h"

// A signal handler cannot read the registers of the process's other
// threads, and a thread cannot trace threads of its own process. So the
// crashing thread starts a helper process with clone (a copy of the
// process, started without allocating and without the fork handlers that
// may take locks); the helper stops every other thread with ptrace, reads
// their registers and stacks, writes the dump, lets the threads go on and
// ends. The crashing thread waits for it, for a bounded time.
namespace platform {

enum class DumpHelperEnd {
  kWritten,       // the whole process is in the dump
  kWriteFailed,   // the dump could not be written (the file holds part of it)
  kNotStarted,    // no helper: clone or its channel failed
  kTraceRefused,  // the system did not let the helper trace the threads; nothing written
  kFailed,        // the helper ended without finishing (it crashed)
  kTimedOut,      // the helper did not finish in time and was stopped
  kNoThreadList,  // the helper could not list the process's threads (no /proc)
};

struct DumpHelperResult {
  DumpHelperEnd end = DumpHelperEnd::kNotStarted;
  // The failing call's error number; for kFailed the helper's wait status.
  int detail = 0;
  size_t thread_count = 0;
};

// Prepares the helper's stack. Calling it again keeps the first one.
bool PrepareDumpHelper();

// Runs the helper for the crash `event`, writing into the open, empty file
// `fd`, and waits at most `wait_ms` milliseconds for it. Safe inside a
// fatal-signal handler; only one crash at a time.
DumpHelperResult RunDumpHelper(int fd, const CrashEvent& event, int wait_ms);

}  // namespace platform
