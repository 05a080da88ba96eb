#include "platform/crash/dump_helper.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/crash/process_dump_writer.h"
#include "platform/crash/process_maps.h"
#include "platform/crash/process_memory.h"
#include "platform/crash/thread_capture.h"

#ifndef PR_SET_PTRACER
#define PR_SET_PTRACER 0x59616d61
#endif

namespace platform {
namespace {

// The helper runs only the dump writer, but with the sanitizers' larger
// frames too.
constexpr size_t kHelperStackBytes = 512 * 1024;
std::atomic<uint8_t*> g_helper_stack_top{nullptr};

struct HelperArguments {
  int dump_fd;
  int channel;
  pid_t process_id;
  const CrashEvent* event;
};

// What the helper tells the crashing thread at its end.
struct HelperReport {
  int32_t end;
  int32_t detail;
  uint32_t thread_count;
};

int64_t NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SendReport(int channel, DumpHelperEnd end, int detail, size_t thread_count) {
  HelperReport report = {static_cast<int32_t>(end), detail, static_cast<uint32_t>(thread_count)};
  while (write(channel, &report, sizeof(report)) < 0 && errno == EINTR) {
  }
}

// The map is read while the threads stand still, and the memory is read from
// the live process, not from the helper's copy.
bool WriteDumpOfStoppedProcess(const HelperArguments& arguments, const ThreadCapture& threads) {
  ProcessMaps maps;
  maps.Read(arguments.process_id);
  ProcessMemory memory(arguments.process_id);
  DumpSources sources;
  sources.process_id = arguments.process_id;
  sources.event = arguments.event;
  sources.threads = &threads;
  sources.maps = &maps;
  sources.memory = &memory;
  return WriteProcessDump(arguments.dump_fd, sources);
}

// The helper process: a copy of the crashed process's memory at the moment
// of the crash, with the crashing thread's stack and the prepared storage.
int HelperMain(void* raw_arguments) {
  const auto& arguments = *static_cast<const HelperArguments*>(raw_arguments);
  ResetCrashSignalActions();
  char go = 0;
  // Tracing is allowed only once the crashing thread has said so.
  if (read(arguments.channel, &go, 1) != 1) return 1;

  ThreadCapture threads;
  int error = 0;
  if (!threads.ListThreads(arguments.process_id, *arguments.event, &error)) {
    SendReport(arguments.channel, DumpHelperEnd::kNoThreadList, error, 0);
    return 0;
  }
  if (!threads.StopAndRead(&error)) {
    SendReport(arguments.channel, DumpHelperEnd::kTraceRefused, error, 0);
    return 0;
  }
  bool written = WriteDumpOfStoppedProcess(arguments, threads);
  error = written ? 0 : errno;
  size_t thread_count = threads.count();
  threads.Resume();
  SendReport(arguments.channel, written ? DumpHelperEnd::kWritten : DumpHelperEnd::kWriteFailed, error, thread_count);
  // Returning ends the helper process (clone's own exit).
  return 0;
}

// Waits for the helper's report until `deadline_ms`. False when none came:
// the helper ended without one, or time ran out (`timed_out`).
bool ReceiveReport(int channel, int64_t deadline_ms, HelperReport* report, bool* timed_out) {
  *timed_out = false;
  size_t received = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(report);
  while (received < sizeof(*report)) {
    int64_t left = deadline_ms - NowMs();
    if (left <= 0) {
      *timed_out = true;
      return false;
    }
    pollfd ready = {channel, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    ssize_t got = read(channel, bytes + received, sizeof(*report) - received);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    received += static_cast<size_t>(got);
  }
  return true;
}

int WaitForEnd(pid_t helper) {
  int status = 0;
  while (waitpid(helper, &status, __WALL) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace

bool PrepareDumpHelper() {
  if (g_helper_stack_top.load() != nullptr) return true;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapping = mmap(nullptr, kHelperStackBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  // The lowest page stays inaccessible: an overrun faults instead of
  // writing over other memory.
  mprotect(mapping, page, PROT_NONE);
  g_helper_stack_top.store(static_cast<uint8_t*>(mapping) + page + kHelperStackBytes);
  return true;
}

DumpHelperResult RunDumpHelper(int fd, const CrashEvent& event, int wait_ms) {
  DumpHelperResult result;
  uint8_t* stack_top = g_helper_stack_top.load();
  if (stack_top == nullptr) {
    result.detail = ENOMEM;
    return result;
  }
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    result.detail = errno;
    return result;
  }
  HelperArguments arguments = {fd, channel[1], getpid(), &event};
  // No exit signal: the helper's end is seen only by this wait, never by a
  // SIGCHLD handler of the program. Untraced: a debugger tracing us does not
  // get to trace the helper.
  pid_t helper = clone(HelperMain, stack_top, CLONE_UNTRACED, &arguments);
  int clone_error = errno;
  close(channel[1]);
  if (helper < 0) {
    close(channel[0]);
    result.detail = clone_error;
    return result;
  }
  // Where the system lets a process be traced only by its ancestors, this
  // lets our own helper in; elsewhere the call fails and changes nothing.
  prctl(PR_SET_PTRACER, helper, 0, 0, 0);
  const char go = 'g';
  while (write(channel[0], &go, 1) < 0 && errno == EINTR) {
  }

  HelperReport report = {};
  bool timed_out = false;
  bool reported = ReceiveReport(channel[0], NowMs() + wait_ms, &report, &timed_out);
  if (timed_out) kill(helper, SIGKILL);
  int status = WaitForEnd(helper);
  prctl(PR_SET_PTRACER, 0, 0, 0, 0);
  close(channel[0]);

  if (reported) {
    result.end = static_cast<DumpHelperEnd>(report.end);
    result.detail = report.detail;
    result.thread_count = report.thread_count;
  } else {
    result.end = timed_out ? DumpHelperEnd::kTimedOut : DumpHelperEnd::kFailed;
    result.detail = timed_out ? wait_ms : status;
  }
  return result;
}

}  // namespace platform
