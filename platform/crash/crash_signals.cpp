#include "platform/crash/crash_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#if !defined(__x86_64__)
#error "The crash handler reads the x86-64 machine context."
#endif

namespace platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A fault this far below the end of a thread's stack still counts as running
// off its end: a large frame can skip the guard area.
constexpr uintptr_t kOverflowReach = 1024 * 1024;

std::atomic<CrashFilterFunction> g_filter{nullptr};
std::atomic<bool> g_filter_locked{false};
std::atomic<int> g_handling_thread{0};
std::atomic<uintptr_t> g_page_size{4096};

// Plain data with a constant initialiser, so the handler can read it on any
// thread without starting a thread-local initialisation. Initial-exec, so
// that reading it is a plain load also in position-independent code: the
// general model may call into the dynamic linker, which may allocate.
struct StackBounds {
  uintptr_t low;
  uintptr_t high;
};
__attribute__((tls_model("initial-exec"))) thread_local StackBounds t_stack_bounds = {0, 0};

// Owns the calling thread's alternate stack and gives it back when the thread
// ends (the stack is switched off first, so the system never uses freed
// memory).
class AlternateStack {
 public:
  ~AlternateStack() {
    if (mapping_ == nullptr) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping_, mapping_size_);
  }

  bool ready() const { return mapping_ != nullptr; }

  bool Create() {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = kCrashStackBytes + page;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return false;
    // The lowest page stays inaccessible, so a handler that overruns its own
    // stack faults instead of writing over other memory.
    mprotect(mapping, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kCrashStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(mapping, size);
      return false;
    }
    mapping_ = mapping;
    mapping_size_ = size;
    return true;
  }

 private:
  void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
};

thread_local AlternateStack t_alternate_stack;

void RecordStackBounds() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    t_stack_bounds.low = reinterpret_cast<uintptr_t>(address);
    t_stack_bounds.high = t_stack_bounds.low + size;
  }
  pthread_attr_destroy(&attributes);
}

int KernelThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

void SleepForever() {
  for (;;) {
    timespec second = {1, 0};
    nanosleep(&second, nullptr);
  }
}

// Puts the system's own action back and sends the signal again, so that the
// process ends exactly as it would have without a handler. The signal is
// blocked while the handler runs and arrives as soon as it returns.
void DieOfSignal(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  syscall(SYS_tgkill, getpid(), KernelThreadId(), signal_number);
}

bool IsStackOverflow(int signal_number, uintptr_t fault_address) {
  const StackBounds& bounds = t_stack_bounds;
  if (signal_number != SIGSEGV || bounds.low == 0) return false;
  uintptr_t page = g_page_size.load();
  uintptr_t reach_start = bounds.low > kOverflowReach ? bounds.low - kOverflowReach : 0;
  return fault_address >= reach_start && fault_address < bounds.low + page;
}

void OnFatalSignal(int signal_number, siginfo_t* info, void* context) {
  int thread_id = KernelThreadId();
  int expected = 0;
  if (!g_handling_thread.compare_exchange_strong(expected, thread_id)) {
    // Another thread is already reporting a crash and will end the process;
    // a second report would only overwrite its state. A fault of the
    // reporting thread itself ends the process at once.
    if (expected != thread_id) SleepForever();
    DieOfSignal(signal_number);
    return;
  }

  const auto* machine = static_cast<const ucontext_t*>(context);
  CrashEvent event;
  event.signal_number = signal_number;
  event.signal_code = info != nullptr ? info->si_code : 0;
  event.fault_address = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  event.instruction_address =
      machine != nullptr ? static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]) : 0;
  event.thread_id = thread_id;
  event.machine_context = machine;
  event.stack_low = t_stack_bounds.low;
  event.stack_high = t_stack_bounds.high;
  event.stack_overflow = IsStackOverflow(signal_number, event.fault_address);

  CrashFilterFunction filter = g_filter.load();
  if (filter != nullptr) filter(event);
  DieOfSignal(signal_number);
}

}  // namespace

CrashFilterFunction SetUnhandledCrashFilter(CrashFilterFunction filter) {
  if (g_filter_locked.load()) return nullptr;
  return g_filter.exchange(filter);
}

void LockUnhandledCrashFilter() { g_filter_locked.store(true); }

bool InstallCrashSignalHandlers() {
  g_page_size.store(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
  struct sigaction action = {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second fault while the handler runs is not caught again: the system
  // then ends the process with the default action.
  sigemptyset(&action.sa_mask);
  for (int signal_number : kCrashSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kCrashSignals) {
    if (sigaction(signal_number, &action, nullptr) != 0) return false;
  }
  return true;
}

void ResetCrashSignalActions() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number : kCrashSignals) sigaction(signal_number, &default_action, nullptr);
}

bool PrepareThreadCrashStack() {
  if (t_alternate_stack.ready()) return true;
  RecordStackBounds();
  return t_alternate_stack.Create();
}

}  // namespace platform
