/*
 * Runs the crash_tool helper program in a test folder and collects what a crash leaves behind.
 * RunCrashTool copies the tool and a logging config into the folder once, spawns it with the given
 * mode, and waits up to a minute. The other helpers then read the ".dmp" files and the bug-report
 * log lines from that same folder.
 */
#include "framework/support/crash_tool_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "framework/log/log_tool_runner.h"

extern char** environ;

namespace fs = std::filesystem;

CrashToolRun RunCrashTool(const std::string& mode, const fs::path& folder) {
  fs::path tool = folder / "crash_tool";
  // The copy and config are made only once per folder, so later runs in the same folder reuse
  // them.
  if (!fs::exists(tool)) {
    fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "crash_tool", tool);
    std::ofstream(folder / "LogConfig.ini") << "[BugReport]\nWriteToLogFile=T\n";
  }
  std::string tool_text = tool.string();
  std::vector<char*> argv = {tool_text.data(), const_cast<char*>(mode.c_str()), nullptr};
  CrashToolRun run;
  // If the spawn fails, `ended` stays false and `pid` is not meaningful.
  if (posix_spawn(&run.pid, tool_text.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
  // Polls every 20 ms, which is 3000 polls before giving up at 60000 ms.
  for (int waited_ms = 0; waited_ms < 60000; waited_ms += 20) {
    if (waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
      run.ended = true;
      return run;
    }
    timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(run.pid, SIGKILL);
  // The killed child is reaped, so no zombie is left behind; `ended` stays false.
  waitpid(run.pid, &run.status, 0);
  return run;
}

std::vector<fs::path> DumpFiles(const fs::path& folder) {
  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  return dumps;
}

std::vector<std::string> BugReportLogLines(const fs::path& folder) {
  const std::string marker = "[BugReport][T]";
  std::vector<std::string> lines;
  for (const std::string& name : log_test::FileNames(folder / "Logs")) {
    // Log files are UTF-16LE, so each file is converted before it is split into lines. A trailing
    // carriage return is then stripped from every line.
    std::istringstream text(log_test::Utf16LeToUtf8(ReadFileBytes(folder / "Logs" / name)));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t at = line.find(marker);
      if (at != std::string::npos) lines.push_back(line.substr(at + marker.size()));
    }
  }
  return lines;
}

bool CrashTestsRunInThisBuild() {
#if defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}
