#pragma once

// Runs copies of the crash_tool program (tests/framework/tools) in a folder of
// their own and reads what the crash left there: dumps and log lines.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct CrashToolRun {
  bool ended = false;  // false: killed after a minute
  int status = 0;      // as waitpid gives it
  pid_t pid = 0;
};

// Runs a copy of the crash tool placed in `folder` (beside a
// "LogConfig.ini" that sends the crash handler's lines to the log file).
CrashToolRun RunCrashTool(const std::string& mode, const std::filesystem::path& folder);

// The dump files (".dmp") in `folder`.
std::vector<std::filesystem::path> DumpFiles(const std::filesystem::path& folder);

// What the crash handler logged, from every log file of the folder: the text
// after "[BugReport][T]" of each such line.
std::vector<std::string> BugReportLogLines(const std::filesystem::path& folder);

// Whether crashes of child processes can be tested in this build: signals,
// clone and ptrace are no home for ThreadSanitizer.
bool CrashTestsRunInThisBuild();
