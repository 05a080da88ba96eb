#include "framework/crash/crash_handler.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>

#include "platform/crash/minidump_writer.h"
#include "platform/crash/signal_safe_text.h"
#include "platform/executable_path.h"
#include "platform/process_ids.h"

namespace framework {

namespace {

std::atomic<bool> g_installed{false};

// Prepared at installation: the handler cannot ask for the path itself.
char g_dump_folder[PATH_MAX];
char g_dump_path[PATH_MAX + 32];

void PrepareDumpFolder() {
  std::string folder = platform::ExecutableDir();
  g_dump_folder[0] = '\0';
  // A folder that does not fit leaves the name empty: no dump, never a dump
  // in some other place.
  if (!folder.empty() && folder.size() < sizeof(g_dump_folder)) {
    platform::AppendText(g_dump_folder, sizeof(g_dump_folder), folder.c_str());
  }
}

void HandleCrash(const platform::CrashEvent& event) { CrashFilter(event); }

bool HoldsCrashingThreadOnly(const platform::MinidumpResult& result) {
  return result.helper_end != platform::DumpHelperEnd::kWritten &&
         result.helper_end != platform::DumpHelperEnd::kWriteFailed;
}

}  // namespace

bool InstallCrashHandler(const std::string& text, uint16_t first_version, uint16_t second_version,
                         uint32_t third_version) {
  bool expected = false;
  if (!g_installed.compare_exchange_strong(expected, true)) return false;

  crash_info::Values values;
  values.text = text;
  values.executable_path = platform::ExecutablePath();
  values.first_version = first_version;
  values.second_version = second_version;
  values.third_version = third_version;
  values.process_id = static_cast<uint32_t>(platform::CurrentProcessId());
  values.thread_id = static_cast<uint32_t>(platform::CurrentThreadId());
  CreateCrashInfoBlock(values);

  // There is no system fault dialog to keep away here, so no error mode to set.
  PrepareDumpFolder();
  platform::PrepareMinidumpWriter();
  if (!platform::PrepareThreadCrashStack()) return false;
  if (!StartCrashReportHandoff()) return false;

  LockUnhandledExceptionFilter();
  return platform::InstallCrashSignalHandlers();
}

void LockUnhandledExceptionFilter() {
  platform::SetUnhandledCrashFilter(&HandleCrash);
  platform::LockUnhandledCrashFilter();
}

void SetCrashReportCallback(CrashReportCallback callback) { SetCrashHandoffCallback(std::move(callback)); }

void CrashFilter(const platform::CrashEvent& event) {
  if (event.stack_overflow) {
    SetCrashInfoField(crash_info::kOverflowStackBaseOffset, static_cast<uint32_t>(event.stack_high));
    SetCrashInfoField(crash_info::kOverflowStackLimitOffset, static_cast<uint32_t>(event.stack_low));
  }
  RequestCrashLog(event.instruction_address);
  WriteMiniDump(event);
  if (HasCrashHandoffCallback()) {
    char text[17];
    platform::FormatHexUpper(event.instruction_address, 16, text, sizeof(text));
    DeliverCrashReport(text, kCrashReportWaitMs);
  } else {
    // No report to wait for, but the log line should reach the file.
    WaitForCrashLog(kCrashReportWaitMs);
  }
}

bool WriteMiniDump(const platform::CrashEvent& event) {
  if (g_dump_folder[0] == '\0') return false;
  char name[24];
  platform::FormatHexUpper(event.instruction_address, 1, name, sizeof(name));
  g_dump_path[0] = '\0';
  if (!platform::AppendText(g_dump_path, sizeof(g_dump_path), g_dump_folder) ||
      !platform::AppendText(g_dump_path, sizeof(g_dump_path), "/") ||
      !platform::AppendText(g_dump_path, sizeof(g_dump_path), name) ||
      !platform::AppendText(g_dump_path, sizeof(g_dump_path), ".dmp")) {
    return false;
  }
  // O_EXCL: a dump of an earlier crash at the same address is never replaced
  // (nor is a link followed). It holds the process's memory: for the user alone.
  int fd = open(g_dump_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The helper that reads the other threads gets the same bound as the
  // report.
  platform::MinidumpResult result = platform::WriteMinidump(fd, event, kCrashReportWaitMs);
  close(fd);
  if (HoldsCrashingThreadOnly(result)) RequestCrashingThreadOnlyLog(result.helper_end, result.detail);
  return result.written;
}

}  // namespace framework
