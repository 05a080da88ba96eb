#pragma once

#include <cstdint>
#include <string>

#include "framework/crash/crash_info_block.h"
#include "framework/crash/crash_report_handoff.h"
#include "platform/crash/crash_signals.h"

namespace framework {

// When the process crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) the
// handler logs the fault address, writes a minidump "<address>.dmp" beside
// the executable, hands the address text to the report callback and waits
// 5000 ms so the report can leave; then the process dies of its signal.
//
// Threads: the handler runs on a per-thread 64 KB alternate stack so that a
// stack overflow is caught as well. InstallCrashHandler prepares the calling
// thread; every other thread the program starts must call
// platform::PrepareThreadCrashStack() first thing (see crash_signals.h).

// Milliseconds the crashing thread waits after handing the report over.
inline constexpr int kCrashReportWaitMs = 5000;

// Installs the handler once per process: builds the crash-info block, prepares
// the dump writer and the report hand-off, locks the filter and installs the
// signal handlers. `text` goes into the crash-info block (the manager passes
// the executable's path). False when the handler cannot be installed, or was
// installed before (the first installation stays in place).
bool InstallCrashHandler(const std::string& text, uint16_t first_version, uint16_t second_version,
                         uint32_t third_version);

// Makes CrashFilter the process's crash filter and locks it: from then on
// platform::SetUnhandledCrashFilter returns null and changes nothing. Calling
// it again has no further effect.
void LockUnhandledExceptionFilter();

// Stores the callable that receives the crash address text ("%p" form:
// sixteen upper-case hexadecimal digits), destroying the earlier one. It is
// called on the crash hand-off's delivery thread while the crashing thread
// waits; it is destroyed at exit.
void SetCrashReportCallback(CrashReportCallback callback);

// The crash filter: log, dump, report. Runs inside the signal handler.
void CrashFilter(const platform::CrashEvent& event);

// Writes the dump of `event` to "<executable folder>/<address in upper-case
// hexadecimal>.dmp" (mode 0600: it holds the process's memory), never over an
// existing file: every thread of the process (see
// platform/crash/minidump_writer.h), or, when the other threads cannot be
// read, the crashing thread alone, and then the log says why. Runs inside the
// signal handler; false when no dump was written.
bool WriteMiniDump(const platform::CrashEvent& event);

}  // namespace framework
