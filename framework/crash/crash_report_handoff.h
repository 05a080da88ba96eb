#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/crash/dump_helper.h"

namespace framework {

// Carries a crash out of the signal handler to a normal thread. A crash
// handler may not allocate, lock or log, so it only fills a record prepared
// in advance and writes one byte to a pipe; a delivery thread that waits on
// the pipe does the logging and calls the report callback with the full
// facilities of the program.

using CrashReportCallback = std::function<void(const std::string& address_text)>;

// Creates the pipes and starts the delivery thread (once; later calls only
// tell whether it runs).
bool StartCrashReportHandoff();

// Stores the callback that receives the crash address text, replacing (and
// destroying) the earlier one. An empty callback means no report.
//
// The callback runs on the delivery thread, never on the UI thread (which
// may be the thread that crashed, stopped inside the handler). It may send
// HTTP only through korlan_vexa::http_util::PostJsonFromAnyThread, the one
// submission of the HTTP runner allowed off the UI thread, and reads nothing
// of the UI thread's objects but what is fixed after start-up.
void SetCrashHandoffCallback(CrashReportCallback callback);

// --- The calls below are safe inside a fatal-signal handler. ---

// Whether a report callback is set.
bool HasCrashHandoffCallback();

// Asks the delivery thread to log the crash address; does not wait.
void RequestCrashLog(uintptr_t address);

// Asks the delivery thread to log why the dump holds only the crashing
// thread (see LogCrashingThreadOnlyDump); does not wait.
void RequestCrashingThreadOnlyLog(platform::DumpHelperEnd end, int detail);

// Waits until the delivery thread has done every log request, for at most
// `wait_ms` milliseconds.
void WaitForCrashLog(int wait_ms);

// Hands `address_text` (at most 31 characters) to the report callback and
// then waits `wait_ms` milliseconds, so that what the callback started can
// finish before the process ends.
void DeliverCrashReport(const char* address_text, int wait_ms);

}  // namespace framework
