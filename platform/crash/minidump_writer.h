#pragma once

#include "platform/crash/crash_signals.h"

// Writes crash dumps in the Minidump file format ("MDMP"), which crash tools
// and debuggers read: header, stream directory, system information, the
// exception with the faulting thread's x86-64 context, the faulting thread
// with its stack memory, and the loaded modules from /proc/self/maps.
namespace platform {

// Gathers ahead of any crash what a dump needs and a signal handler cannot
// ask for (processor, system version). Calling it again refreshes it.
void PrepareMinidumpWriter();

// Writes the dump of `event` into the open, empty file `fd`. Safe inside a
// fatal-signal handler: no allocation, no locks, only system calls and
// memory prepared beforehand. Only one thread may write at a time. False when
// a write fails (the file then holds an incomplete dump).
bool WriteMinidump(int fd, const CrashEvent& event);

}  // namespace platform
