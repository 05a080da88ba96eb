#include "framework/crash/crash_report_handoff.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/crash/crash_log.h"
#include "platform/crash/crash_signals.h"

namespace framework {

namespace {

constexpr char kLogRequest = 'L';
constexpr char kThreadOnlyLogRequest = 'T';
constexpr char kReportRequest = 'R';
constexpr char kLogDone = 'l';

// Lives for the whole process: the delivery thread and a crash may still use
// it while static objects are being destroyed at exit.
struct Handoff {
  int request_read = -1;
  int request_write = -1;
  int done_read = -1;
  int done_write = -1;
  std::atomic<bool> running{false};
  // The pipes reach the delivery thread of this process only: a forked
  // child shares them but has no such thread.
  std::atomic<int> owner_process{0};
  std::atomic<uintptr_t> address{0};
  std::atomic<int> dump_helper_end{0};
  std::atomic<int> dump_helper_detail{0};
  // Log lines requested and not yet waited for.
  std::atomic<int> log_requests{0};
  char address_text[32] = {};
  // Raised (release) by a crashing thread once the record above is filled,
  // before the byte that wakes the delivery thread; read (acquire) by that
  // thread after the byte. A pair of fences would order the same, but the
  // thread sanitizer cannot follow fences.
  std::atomic<uint32_t> published{0};
  std::atomic<bool> has_callback{false};
  std::mutex callback_mutex;
  CrashReportCallback callback;
};

Handoff& State() {
  static Handoff* state = new Handoff();
  return *state;
}

// The callback is destroyed by an exit step, registered before any callback
// can be set, so it goes before the objects it may refer to.
struct CallbackExitStep {
  CallbackExitStep() {
    State();  // built now, never first inside a signal handler
    std::atexit([] { SetCrashHandoffCallback(nullptr); });
  }
};
CallbackExitStep g_callback_exit_step;

int64_t NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteByte(int fd, char byte) {
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

void Deliver(Handoff& state) {
  std::string text(state.address_text);
  CrashReportCallback callback;
  {
    std::lock_guard<std::mutex> lock(state.callback_mutex);
    callback = state.callback;
  }
  if (callback) callback(text);
}

void DeliveryLoop(Handoff& state) {
  platform::PrepareThreadCrashStack();
  for (;;) {
    char request = 0;
    ssize_t got = read(state.request_read, &request, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    state.published.load(std::memory_order_acquire);  // what the handler stored before writing
    if (request == kLogRequest) {
      LogCrashPoint(state.address.load());
      WriteByte(state.done_write, kLogDone);
    } else if (request == kThreadOnlyLogRequest) {
      LogCrashingThreadOnlyDump(static_cast<platform::DumpHelperEnd>(state.dump_helper_end.load()),
                                state.dump_helper_detail.load());
      WriteByte(state.done_write, kLogDone);
    } else if (request == kReportRequest) {
      Deliver(state);
    }
  }
}

bool MakePipe(int* read_end, int* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end = fds[0];
  *write_end = fds[1];
  return true;
}

}  // namespace

bool StartCrashReportHandoff() {
  static std::once_flag once;
  Handoff& state = State();
  std::call_once(once, [&state] {
    if (!MakePipe(&state.request_read, &state.request_write)) return;
    if (!MakePipe(&state.done_read, &state.done_write)) return;
    try {
      std::thread(DeliveryLoop, std::ref(state)).detach();  // thread-prepared: DeliveryLoop
    } catch (const std::system_error&) {
      return;
    }
    state.owner_process.store(static_cast<int>(getpid()));
    state.running.store(true);
  });
  return state.running.load();
}

void SetCrashHandoffCallback(CrashReportCallback callback) {
  Handoff& state = State();
  CrashReportCallback earlier;
  {
    std::lock_guard<std::mutex> lock(state.callback_mutex);
    earlier.swap(state.callback);
    state.callback = std::move(callback);
    state.has_callback.store(static_cast<bool>(state.callback));
  }
  // `earlier` is destroyed here, outside the lock.
}

bool HasCrashHandoffCallback() { return State().has_callback.load(); }

namespace {
bool CanHandOff(const Handoff& state) {
  return state.running.load() && state.owner_process.load() == static_cast<int>(getpid());
}
}  // namespace

void RequestCrashLog(uintptr_t address) {
  Handoff& state = State();
  if (!CanHandOff(state)) return;
  state.address.store(address);
  state.log_requests.fetch_add(1);
  state.published.fetch_add(1, std::memory_order_release);
  WriteByte(state.request_write, kLogRequest);
}

void RequestCrashingThreadOnlyLog(platform::DumpHelperEnd end, int detail) {
  Handoff& state = State();
  if (!CanHandOff(state)) return;
  state.dump_helper_end.store(static_cast<int>(end));
  state.dump_helper_detail.store(detail);
  state.log_requests.fetch_add(1);
  state.published.fetch_add(1, std::memory_order_release);
  WriteByte(state.request_write, kThreadOnlyLogRequest);
}

void WaitForCrashLog(int wait_ms) {
  Handoff& state = State();
  if (!CanHandOff(state)) return;
  int64_t deadline = NowMs() + wait_ms;
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return;
    pollfd done = {state.done_read, POLLIN, 0};
    int ready = poll(&done, 1, static_cast<int>(left));
    if (ready > 0) {
      char byte = 0;
      if (read(state.done_read, &byte, 1) == 1 && byte == kLogDone && state.log_requests.fetch_sub(1) <= 1) return;
    } else if (ready < 0 && errno != EINTR) {
      return;
    }
  }
}

void DeliverCrashReport(const char* address_text, int wait_ms) {
  Handoff& state = State();
  if (!CanHandOff(state)) return;
  size_t i = 0;
  for (; address_text[i] != '\0' && i + 1 < sizeof(state.address_text); ++i) state.address_text[i] = address_text[i];
  state.address_text[i] = '\0';
  int64_t deadline = NowMs() + wait_ms;
  state.published.fetch_add(1, std::memory_order_release);
  WriteByte(state.request_write, kReportRequest);
  for (int64_t left = deadline - NowMs(); left > 0; left = deadline - NowMs()) {
    timespec pause = {static_cast<time_t>(left / 1000), static_cast<long>((left % 1000) * 1000000)};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace framework
