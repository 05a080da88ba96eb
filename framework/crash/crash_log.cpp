#include "framework/crash/crash_log.h"

#include "framework/log/logger.h"

namespace framework {

namespace {
Logger g_bug_report_log("BugReport");
}  // namespace

void LogCrashPoint(uintptr_t address) {
  g_bug_report_log.LogT("[QuilldropQos]OnRequstReportData point=%x", address);
}

}  // namespace framework
