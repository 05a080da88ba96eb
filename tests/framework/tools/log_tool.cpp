// A program with global loggers, started by the logging tests from a copy in
// a folder of their own (beside its "LogConfig.ini"). Each command-line step
// logs something; the debug output is this program's standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/log/log_printf.h"
#include "framework/log/logger.h"
#include "framework/text/format.h"
#include "platform/process_ids.h"

using namespace framework;

namespace {

Logger g_cfg_log("CfgMgr");
Logger g_main_log("MainLog");
Logger g_long_name_log("ANameOfThirtyTwoBytesOrMoreXXXXX");
Logger g_percent_name_log("Rate%d%s");

bool g_log_at_exit = false;

// Destroyed during exit, before the log file closes.
struct LogsDuringExit {
  ~LogsDuringExit() {
    if (g_log_at_exit) g_main_log.Trace("[LogsDuringExit]destroyed");
  }
} g_logs_during_exit;

const Logger& Find(const std::string& name) {
  if (name == "CfgMgr") return g_cfg_log;
  if (name == "MainLog") return g_main_log;
  if (name == "Long") return g_long_name_log;
  if (name == "Percent") return g_percent_name_log;
  return Logger::Default();
}

void LogFromThreads(int threads, int lines_each) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, lines_each] {
      for (int i = 0; i < lines_each; ++i) {
        (i % 2 ? g_cfg_log : g_main_log).LogT("[Worker]thread %d line %d", t, i);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// Keeps the log file open until the test closes our standard input.
void Hold() {
  std::puts("ready");
  std::fflush(stdout);
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& step = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (step == "trace") {
      const Logger& logger = Find(next());
      logger.Trace(next());
    } else if (step == "error") {
      const Logger& logger = Find(next());
      logger.Error(next());
    } else if (step == "logt") {
      const Logger& logger = Find(next());
      logger.LogT("[Tool]value:%s", next());
    } else if (step == "loge") {
      const Logger& logger = Find(next());
      logger.LogE("[Tool]value:%s", next());
    } else if (step == "logt-sized") {
      // A format of our own ("xx...x|%d|") that, with the line prefix and the
      // line end, is exactly the given number of characters long.
      const Logger& logger = Find(next());
      size_t total = static_cast<size_t>(std::atoi(next().c_str()));
      size_t fixed = framework::FormatText("[T%d][%s][T]", platform::CurrentThreadId(), logger.name()).size() + 5;
      std::string format = std::string(total - fixed, 'x') + "|%d|";
      logger.LogT(format.c_str(), 7);
    } else if (step == "printf") {
      int levels = std::atoi(next().c_str());
      framework::LogPrintf(levels, "comm_center", "[comm_center::Send]%s %d%%", next(), 50);
    } else if (step == "threads") {
      int threads = std::atoi(next().c_str());
      LogFromThreads(threads, std::atoi(next().c_str()));
    } else if (step == "at-exit") {
      g_log_at_exit = true;
    } else if (step == "rewrite-config") {
      // Beside the executable, where the loggers read it.
      std::string folder = argv[0];
      folder = folder.substr(0, folder.rfind('/') + 1);
      std::ofstream(folder + "LogConfig.ini", std::ios::binary | std::ios::trunc) << next();
    } else if (step == "new-logger") {
      // A logger built now, long after the global ones.
      const std::string name = next();
      const auto logger = std::make_unique<Logger>(name.c_str());
      logger->LogT("[Tool]value:%s", next());
    } else if (step == "hold") {
      Hold();
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
