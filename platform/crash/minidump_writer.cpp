/*
 * Writes a crash dump in two tiers. The helper process, which captures every thread, runs first.
 * When it cannot start, trace or finish, the crashing thread alone is dumped from inside the
 * process. PrepareMinidumpWriter must run before any crash so that the system information and the
 * helper's stack exist.
 */
#include "platform/crash/minidump_writer.h"

#include <unistd.h>

#include "platform/crash/dump_system_info.h"
#include "platform/crash/process_dump_writer.h"
#include "platform/crash/process_maps.h"
#include "platform/crash/process_memory.h"
#include "platform/crash/thread_capture.h"

namespace platform {
namespace {

// The crashing thread alone, read from inside the process.
bool WriteCrashingThreadDump(int fd, const CrashEvent& event) {
  // Whatever a failed helper left in the file goes first.
  if (ftruncate(fd, 0) != 0) return false;
  pid_t process_id = getpid();
  ThreadCapture threads;
  threads.TakeCrashingThread(event);
  ProcessMaps maps;
  maps.Read(process_id);
  ProcessMemory memory(process_id);
  DumpSources sources;
  sources.process_id = process_id;
  sources.event = &event;
  sources.threads = &threads;
  sources.maps = &maps;
  sources.memory = &memory;
  return WriteProcessDump(fd, sources);
}

}  // namespace

void PrepareMinidumpWriter() {
  PrepareSystemInfo();
  PrepareDumpHelper();
}

MinidumpResult WriteMinidump(int fd, const CrashEvent& event, int helper_wait_ms) {
  DumpHelperResult helper = RunDumpHelper(fd, event, helper_wait_ms);
  MinidumpResult result;
  result.helper_end = helper.end;
  result.detail = helper.detail;
  // Once the helper has reached the writing stage, its outcome stands, even when the write failed,
  // and the fallback does not run.
  if (helper.end == DumpHelperEnd::kWritten || helper.end == DumpHelperEnd::kWriteFailed) {
    result.written = helper.end == DumpHelperEnd::kWritten;
    result.thread_count = helper.thread_count;
    return result;
  }
  // Every other helper end falls back to the single-thread dump, which first truncates whatever
  // the helper left.
  result.written = WriteCrashingThreadDump(fd, event);
  result.thread_count = 1;
  return result;
}

}  // namespace platform
