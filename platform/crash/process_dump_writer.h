#pragma once

#include <sys/types.h>

#include "platform/crash/crash_signals.h"
#include "platform/crash/process_maps.h"
#include "platform/crash/process_memory.h"
#include "platform/crash/thread_capture.h"

// Writes a Minidump of a crashed process from what was gathered of it: the
// thread list (each thread's context and stack), the memory list (those
// stacks and the window around the faulting instruction), the module list
// with build ids, the exception, system and misc information (the process
// id), and the process's memory map as text. The crashing thread comes
// first in `threads`.
namespace platform {

struct DumpSources {
  pid_t process_id = 0;
  const CrashEvent* event = nullptr;
  const ThreadCapture* threads = nullptr;
  const ProcessMaps* maps = nullptr;
  const ProcessMemory* memory = nullptr;
};

// Writes into the open, empty file `fd`; the header comes last, so a dump
// cut short has none. Safe inside a crash: no allocation, no locks, storage
// prepared in advance (one dump at a time). False when a write failed.
bool WriteProcessDump(int fd, const DumpSources& sources);

}  // namespace platform
