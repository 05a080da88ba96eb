// Crashes with a write to address 0 while one more thread is blocked, and
// writes the dump with the platform's dump writer alone, giving its helper
// the wait named on the command line. The writer's result goes beside the
// dump, into "<dump path>.result": written, threads, helper end, detail.
//
//   crash_dump_probe <dump path> <helper wait in ms>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/crash/crash_signals.h"
#include "platform/crash/minidump_writer.h"
#include "platform/crash/signal_safe_text.h"

namespace {

const char* g_dump_path = nullptr;
char g_result_path[4096];
int g_helper_wait_ms = 0;
std::atomic<bool> g_worker_blocked{false};

void AppendNumber(char* line, size_t size, long long value) {
  char number[24];
  if (value < 0) {
    platform::AppendText(line, size, "-");
    value = -value;
  }
  platform::FormatDecimal(static_cast<uint64_t>(value), number, sizeof(number));
  platform::AppendText(line, size, number);
  platform::AppendText(line, size, " ");
}

void WriteDump(const platform::CrashEvent& event) {
  int fd = open(g_dump_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  platform::MinidumpResult result = platform::WriteMinidump(fd, event, g_helper_wait_ms);
  close(fd);
  char line[128] = {};
  AppendNumber(line, sizeof(line), result.written ? 1 : 0);
  AppendNumber(line, sizeof(line), static_cast<long long>(result.thread_count));
  AppendNumber(line, sizeof(line), static_cast<int>(result.helper_end));
  AppendNumber(line, sizeof(line), result.detail);
  int out = open(g_result_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (write(out, line, platform::TextLength(line)) < 0) {
  }
  close(out);
}

__attribute__((noinline, noclone)) void BlockedWorker() {
  g_worker_blocked = true;
  for (;;) pause();
}

__attribute__((no_sanitize("undefined"), noinline, noclone)) void NullWrite() {
  volatile int* volatile target = nullptr;
  *target = 42;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: crash_dump_probe <dump path> <helper wait in ms>\n");
    return 2;
  }
  g_dump_path = argv[1];
  snprintf(g_result_path, sizeof(g_result_path), "%s.result", argv[1]);
  g_helper_wait_ms = static_cast<int>(strtol(argv[2], nullptr, 10));

  platform::PrepareMinidumpWriter();
  platform::PrepareThreadCrashStack();
  platform::SetUnhandledCrashFilter(WriteDump);
  if (!platform::InstallCrashSignalHandlers()) return 3;
  std::thread([] {
    platform::PrepareThreadCrashStack();
    BlockedWorker();
  }).detach();
  while (!g_worker_blocked) {
    timespec pause_time = {0, 1000 * 1000};
    nanosleep(&pause_time, nullptr);
  }
  NullWrite();
  return 0;  // not reached
}
