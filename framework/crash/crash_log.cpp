/*
 * Formats the crash handler's log lines into the "BugReport" log.
 */
#include "framework/crash/crash_log.h"

#include <sys/wait.h>

#include <cstring>
#include <string>

#include "framework/log/logger.h"

namespace framework {

namespace {
Logger g_bug_report_log("BugReport");
}  // namespace

void LogCrashPoint(uintptr_t address) {
  g_bug_report_log.LogT("[QuilldropQos]OnRequstReportData point=%x", address);
}

namespace {

// Number then system text, e.g. "13, Permission denied".
std::string ErrorText(int error_number) { return std::to_string(error_number) + ", " + strerror(error_number); }

// A helper killed by a signal reports the signal number; otherwise its exit code.
std::string WaitStatusText(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

void LogCrashingThreadOnlyDump(platform::DumpHelperEnd end, int detail) {
  using End = platform::DumpHelperEnd;
  switch (end) {
    case End::kNotStarted:
      g_bug_report_log.LogT(
          "[WriteMiniDump]dump of the crashing thread only: the dump helper could not be started (error %s)",
          ErrorText(detail));
      break;
    case End::kTraceRefused:
      g_bug_report_log.LogT(
          "[WriteMiniDump]dump of the crashing thread only: the system refused to let the dump helper trace the "
          "other threads (error %s)",
          ErrorText(detail));
      break;
    case End::kFailed:
      g_bug_report_log.LogT(
          "[WriteMiniDump]dump of the crashing thread only: the dump helper ended without a dump (%s)",
          WaitStatusText(detail));
      break;
    case End::kNoThreadList:
      g_bug_report_log.LogT(
          "[WriteMiniDump]dump of the crashing thread only: the dump helper could not list the threads (error %s)",
          ErrorText(detail));
      break;
    // Here the detail is the wait in milliseconds, not an error number.
    case End::kTimedOut:
      g_bug_report_log.LogT(
          "[WriteMiniDump]dump of the crashing thread only: the dump helper did not finish within %d ms", detail);
      break;
    // These ends mean the helper saw every thread, so there is nothing to explain.
    case End::kWritten:
    case End::kWriteFailed:
      break;
  }
}

}  // namespace framework
