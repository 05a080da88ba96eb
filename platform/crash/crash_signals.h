#pragma once

#include <cstdint>

// In place of the system's unhandled-exception filter: the fatal signals
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT are caught on a per-thread
// alternate stack (so a thread whose own stack is exhausted is still caught),
// handed to one process-wide crash filter, and then the process dies of the
// same signal as it would have without us.
//
// Everything a crash filter does runs inside a signal handler: it may only
// use async-signal-safe calls and memory prepared beforehand.
namespace platform {

// What the system tells about a fault.
struct CrashEvent {
  int signal_number = 0;
  int signal_code = 0;               // si_code
  uintptr_t instruction_address = 0; // where the faulting thread was executing
  uintptr_t fault_address = 0;       // si_addr: the data address for SIGSEGV/SIGBUS
  int thread_id = 0;                 // kernel id of the faulting thread
  const void* machine_context = nullptr;  // the handler's ucontext_t
  bool stack_overflow = false;       // the fault hit the end of the thread's stack
  uintptr_t stack_low = 0;           // the faulting thread's stack, when known
  uintptr_t stack_high = 0;
};

using CrashFilterFunction = void (*)(const CrashEvent& event);

// Makes `filter` the process's crash filter and returns the previous one.
// Once the filter is locked, returns null and changes nothing.
CrashFilterFunction SetUnhandledCrashFilter(CrashFilterFunction filter);

// From now on SetUnhandledCrashFilter refuses every change. Calling it again
// has no further effect.
void LockUnhandledCrashFilter();

// Installs the signal handlers for the fatal signals (again when they were
// replaced behind our back). False when the system refuses one of them.
bool InstallCrashSignalHandlers();

// Puts the system's default action back for every fatal signal, so that a
// fault ends the process at once. For a helper process started inside a
// crash, which must not run the crash handler of the process it copies.
void ResetCrashSignalActions();

// Size of the alternate stack each thread gets for the crash handlers.
inline constexpr unsigned kCrashStackBytes = 64 * 1024;

// Gives the calling thread its own 64 KB alternate signal stack (released when
// the thread ends) and records the bounds of its normal stack, so that a
// stack overflow on this thread is caught and recognised. Every thread the
// program starts must call this first thing; a thread that does not is still
// caught for other faults, but dies silently when its stack overflows.
// Calling it again on the same thread does nothing. False when the memory or
// the alternate stack cannot be set up.
bool PrepareThreadCrashStack();

}  // namespace platform
