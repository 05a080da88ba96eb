// Installs the crash handler as the program does and then crashes in the way
// its argument names. The tests start it from a copy in a folder of its own
// (beside its "LogConfig.ini"): the dump and the log go there, and the report
// callback writes the address text it receives to "report.txt" there.
//
//   crash_tool <null-write|stack-overflow|abort|thread-overflow|fixed-address|locked|no-report>
//   crash_tool <threads-null-write|threads-thread-overflow|threads-trace-refused>
//
// The "threads-" modes first start two threads that block in functions of
// known names (BlockedInFirstWorker, BlockedInSecondWorker); the last one
// also forbids ptrace to the process and what it starts (a seccomp filter).

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/crash/crash_handler.h"
#include "platform/crash/signal_safe_text.h"
#include "platform/executable_path.h"

using namespace framework;

namespace {

std::string g_folder;

void WriteFile(const std::string& name, const std::string& text) {
  int fd = open((g_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) < 0) perror("write");
  close(fd);
}

uint32_t BlockField(size_t offset) {
  const uint8_t* block = framework::CrashInfoBlock();
  uint32_t value = 0;
  for (int i = 3; i >= 0 && block != nullptr; --i) value = (value << 8) | block[offset + i];
  return value;
}

// The report: the address text, then the stack fields of the crash-info block.
void Report(const std::string& text) {
  WriteFile("report.txt", text + "\n" + std::to_string(BlockField(crash_info::kOverflowStackBaseOffset)) + " " +
                              std::to_string(BlockField(crash_info::kOverflowStackLimitOffset)) + "\n");
}

__attribute__((no_sanitize("undefined"), noinline, noclone)) void NullWrite() {
  volatile int* volatile target = nullptr;
  *target = 42;
}

__attribute__((noinline, noclone)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == -1) return 0;  // never: keeps the recursion formally finite
  return Recurse(depth + 1) + frame[0];
}

void JumpToFixedAddress() {
  auto* function = reinterpret_cast<void (*)()>(uintptr_t{0x7E5000});
  function();
}

std::atomic<int> g_blocked_workers{0};

__attribute__((noinline, noclone)) void BlockedInFirstWorker() {
  ++g_blocked_workers;
  for (;;) pause();
}

__attribute__((noinline, noclone)) void BlockedInSecondWorker() {
  ++g_blocked_workers;
  for (;;) {
    timespec hour = {3600, 0};
    nanosleep(&hour, nullptr);
  }
}

// Starts both workers and returns once both are inside their functions.
void StartBlockedWorkers() {
  for (void (*work)() : {BlockedInFirstWorker, BlockedInSecondWorker}) {
    std::thread([work] {
      platform::PrepareThreadCrashStack();
      work();
    }).detach();
  }
  while (g_blocked_workers.load() < 2) {
    timespec pause_time = {0, 1000 * 1000};
    nanosleep(&pause_time, nullptr);
  }
}

// Every ptrace call of this process and of what it starts fails with EPERM.
bool ForbidTracing() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A filter that must never run: the handler's filter is locked.
void ForeignFilter(const platform::CrashEvent&) {
  const char text[] = "foreign filter ran\n";
  int fd = open((g_folder + "/foreign.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (write(fd, text, sizeof(text) - 1) < 0) {
    }
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: crash_tool <mode>\n");
    return 2;
  }
  std::string mode = argv[1];
  g_folder = platform::ExecutableDir();

  if (!framework::InstallCrashHandler(platform::ExecutablePath(), 1, 2, 3)) {
    fprintf(stderr, "crash handler not installed\n");
    return 3;
  }
  if (mode != "no-report") framework::SetCrashReportCallback(Report);

  if (mode == "threads-trace-refused" && !ForbidTracing()) {
    perror("seccomp");
    return 4;
  }
  if (mode.rfind("threads-", 0) == 0) {
    StartBlockedWorkers();
    mode = mode == "threads-thread-overflow" ? "thread-overflow" : "null-write";
  }

  if (mode == "null-write" || mode == "no-report") {
    NullWrite();
  } else if (mode == "stack-overflow") {
    Recurse(0);
  } else if (mode == "abort") {
    abort();
  } else if (mode == "thread-overflow") {
    std::thread([] {
      platform::PrepareThreadCrashStack();
      Recurse(0);
    }).join();
  } else if (mode == "fixed-address") {
    JumpToFixedAddress();
  } else if (mode == "locked") {
    bool second_install = framework::InstallCrashHandler(platform::ExecutablePath(), 1, 2, 3);
    bool replaced = platform::SetUnhandledCrashFilter(ForeignFilter) != nullptr;
    framework::LockUnhandledExceptionFilter();
    WriteFile("checks.txt", std::string("second install ") + (second_install ? "accepted" : "refused") +
                                ", replacement " + (replaced ? "accepted" : "refused") + "\n");
    NullWrite();
  } else {
    fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  return 0;  // not reached: every mode crashes
}
