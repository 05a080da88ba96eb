#include "framework/crash/crash_log.h"

// The "BugReport" logger is not part of the build yet; until it is, the line
// is dropped.
void LogCrashPoint(uintptr_t address) { (void)address; }
