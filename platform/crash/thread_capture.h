#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/crash/crash_signals.h"
#include "platform/crash/minidump_format.h"

// The threads of a crashed process and their registers, for a dump. The
// crashing thread's registers come from its signal context; every other
// thread is stopped with ptrace and read, which only another process may do
// (the dump helper). Storage is prepared in advance: one capture at a time.
namespace platform {

// The most threads a dump holds; more are left out (and left running).
inline constexpr size_t kMaxDumpThreads = 512;

struct CapturedThread {
  pid_t id = 0;
  uint64_t stack_pointer = 0;
  uint8_t context[minidump::kContextAmd64Size] = {};
};

class ThreadCapture {
 public:
  // Only the crashing thread.
  void TakeCrashingThread(const CrashEvent& event);

  // Lists the threads of process `pid` (besides the crashing thread). False
  // when the list cannot be read (the reason in `error_number`).
  bool ListThreads(pid_t pid, const CrashEvent& event, int* error_number);

  // Stops and reads every listed thread. False when the system refuses to
  // let this process trace them (the reason in `error_number`); then no
  // thread is left stopped. Threads that end meanwhile are left out.
  bool StopAndRead(int* error_number);

  // Lets the threads that StopAndRead stopped go on.
  void Resume();

  size_t count() const { return count_; }
  const CapturedThread& at(size_t index) const;

 private:
  // 0 when the thread is stopped and read; otherwise the error (ESRCH: it
  // ended).
  int StopAndReadOne(pid_t thread_id);

  size_t count_ = 0;
  size_t listed_ = 0;
  pid_t crashing_thread_ = 0;
};

// Lists the thread ids of process `pid` from /proc/<pid>/task. Returns how
// many were written to `out`, -1 when the list cannot be read.
long ListThreadIds(pid_t pid, pid_t* out, size_t capacity);

}  // namespace platform
