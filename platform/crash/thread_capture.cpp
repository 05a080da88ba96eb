/*
 * Collects the registers of a process's threads for a dump: the crashing thread from its signal
 * context, the others by stopping them with ptrace. ListThreads puts the crashing thread in slot 0
 * and reads the thread ids from /proc. StopAndRead then seizes, interrupts and reads each other
 * thread into the next slot, keeping any signal the stop intercepted. Resume detaches those
 * threads and hands the signals back. Storage is module-level, so one capture runs at a time.
 */
#include "platform/crash/thread_capture.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crash/amd64_context.h"
#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

CapturedThread g_threads[kMaxDumpThreads];
// The signal each stopped thread was about to receive when it stopped; it
// is handed back when the thread goes on.
int g_pending_signals[kMaxDumpThreads];
pid_t g_listed_ids[kMaxDumpThreads];
alignas(8) char g_directory_buffer[4096];

// Entries vary in length: `length` is the offset to the next entry, and `name` is NUL-terminated
// inside it.
struct DirectoryEntry {  // the kernel's linux_dirent64
  uint64_t inode;
  int64_t next_offset;
  uint16_t length;
  uint8_t type;
  char name[1];
};

bool ParseThreadId(const char* name, pid_t* id) {
  // Only names starting with 1 to 9 are ids, which skips "." and ".." and leading zeros.
  if (name[0] < '1' || name[0] > '9') return false;
  uint64_t value = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    // Checking before each multiply keeps the value from overflowing; a final value above
    // 0x7FFFFFFF is still rejected after the loop.
    if (*c < '0' || *c > '9' || value > 0x7FFFFFFF) return false;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
  }
  *id = static_cast<pid_t>(value);
  return value <= 0x7FFFFFFF;
}

// Waits until the seized thread reports a stop. Returns the signal it was
// about to receive (0 for the stop we asked for), -1 when it ended.
int WaitForStop(pid_t thread_id) {
  int status = 0;
  // __WALL lets the wait see threads, which are clones rather than children; interrupted waits are
  // retried.
  while (waitpid(thread_id, &status, __WALL) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFSTOPPED(status)) return -1;
  // A signal-delivery stop has no event bits in the upper status bits; the stop caused by
  // PTRACE_INTERRUPT carries an event, so it returns 0.
  bool signal_delivery = (status >> 16) == 0;
  return signal_delivery ? WSTOPSIG(status) : 0;
}

void ReadRegisters(pid_t thread_id, CapturedThread& thread) {
  user_regs_struct registers;
  user_fpregs_struct floating_point;
  // Zeroed so that a failed register read leaves zeros, including a stack pointer of 0, instead of
  // stack garbage.
  memset(&registers, 0, sizeof(registers));
  ptrace(PTRACE_GETREGS, thread_id, nullptr, &registers);
  // Floating-point state is optional; without it the context gets none.
  bool has_floating_point = ptrace(PTRACE_GETFPREGS, thread_id, nullptr, &floating_point) == 0;
  FillContextFromPtrace(registers, has_floating_point ? &floating_point : nullptr, thread.context);
  thread.id = thread_id;
  thread.stack_pointer = registers.rsp;
}

}  // namespace

const CapturedThread& ThreadCapture::at(size_t index) const { return g_threads[index]; }

void ThreadCapture::TakeCrashingThread(const CrashEvent& event) {
  CapturedThread& thread = g_threads[0];
  thread.id = event.thread_id;
  const auto* machine = static_cast<const ucontext_t*>(event.machine_context);
  if (machine != nullptr) {
    FillContextFromSignal(*machine, thread.context);
    thread.stack_pointer = static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_RSP]);
  } else {
    // Without a machine context only the instruction address is known, and a stack pointer of 0
    // marks the stack as unknown.
    FillContextFromAddress(event.instruction_address, thread.context);
    thread.stack_pointer = 0;
  }
  // The crashing thread never has a signal to hand back.
  g_pending_signals[0] = 0;
  count_ = 1;
}

bool ThreadCapture::ListThreads(pid_t pid, const CrashEvent& event, int* error_number) {
  TakeCrashingThread(event);
  crashing_thread_ = event.thread_id;
  long listed = ListThreadIds(pid, g_listed_ids, kMaxDumpThreads);
  // On failure the capture holds only the crashing thread.
  if (listed < 0) {
    *error_number = errno;
    listed_ = 0;
    return false;
  }
  listed_ = static_cast<size_t>(listed);
  return true;
}

bool ThreadCapture::StopAndRead(int* error_number) {
  for (size_t i = 0; i < listed_ && count_ < kMaxDumpThreads; ++i) {
    // The crashing thread already sits in slot 0.
    if (g_listed_ids[i] == crashing_thread_) continue;
    int error = StopAndReadOne(g_listed_ids[i]);
    // A thread that ended after it was listed is skipped.
    if (error == ESRCH) continue;
    if (error != 0) {
      // Any other error first lets every thread stopped so far go on.
      Resume();
      *error_number = error;
      return false;
    }
  }
  return true;
}

int ThreadCapture::StopAndReadOne(pid_t thread_id) {
  // Seizing stops nothing and sends no signal; the interrupt then stops the
  // thread wherever it is, also inside a system call, which it restarts
  // when it goes on.
  if (ptrace(PTRACE_SEIZE, thread_id, nullptr, nullptr) != 0) return errno;
  if (ptrace(PTRACE_INTERRUPT, thread_id, nullptr, nullptr) != 0) {
    int error = errno;
    // Detaches the seized thread so it is not left traced.
    ptrace(PTRACE_DETACH, thread_id, nullptr, nullptr);
    return error;
  }
  int pending = WaitForStop(thread_id);
  // The thread ended while being stopped, so it is reported like one that vanished.
  if (pending < 0) return ESRCH;
  CapturedThread& thread = g_threads[count_];
  ReadRegisters(thread_id, thread);
  g_pending_signals[count_] = pending;
  ++count_;
  return 0;
}

void ThreadCapture::Resume() {
  // The first entry is the crashing thread, which was never stopped.
  for (size_t i = 1; i < count_; ++i) {
    // Detach takes the signal as its data argument, so a signal the stop intercepted is delivered
    // rather than lost.
    void* signal = reinterpret_cast<void*>(static_cast<intptr_t>(g_pending_signals[i]));
    ptrace(PTRACE_DETACH, g_threads[i].id, nullptr, signal);
  }
  // Leaves the crashing thread as the only entry.
  count_ = count_ > 0 ? 1 : 0;
}

long ListThreadIds(pid_t pid, pid_t* out, size_t capacity) {
  char path[64] = "/proc/";
  char number[24];
  FormatDecimal(static_cast<uint64_t>(pid), number, sizeof(number));
  AppendText(path, sizeof(path), number);
  AppendText(path, sizeof(path), "/task");
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t count = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, g_directory_buffer, sizeof(g_directory_buffer));
    // getdents64 returns 0 at the end and a negative value on error; both end the listing.
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const DirectoryEntry*>(g_directory_buffer + at);
      pid_t id = 0;
      // Ids beyond capacity are dropped, so the count never exceeds capacity.
      if (count < capacity && ParseThreadId(entry->name, &id)) out[count++] = id;
      at += entry->length;
    }
  }
  close(fd);
  // The result is -1 only when the task directory cannot be opened, with errno set by open.
  return static_cast<long>(count);
}

}  // namespace platform
