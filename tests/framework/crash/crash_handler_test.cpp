#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "framework/log/log_tool_runner.h"
#include "framework/support/minidump_reader.h"
#include "platform/crash/minidump_format.h"


extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  bool ended = false;
  int status = 0;
};

// Runs a copy of the crash tool placed in `folder` (beside a "LogConfig.ini"
// that sends the crash handler's lines to the log file); a child that does
// not end within a minute is killed and counts as not ended.
ToolRun RunCrashTool(const std::string& mode, const fs::path& folder) {
  fs::path tool = folder / "crash_tool";
  if (!fs::exists(tool)) {
    fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "crash_tool", tool);
    std::ofstream(folder / "LogConfig.ini") << "[BugReport]\nWriteToLogFile=T\n";
  }
  std::string tool_text = tool.string();
  std::vector<char*> argv = {tool_text.data(), const_cast<char*>(mode.c_str()), nullptr};
  pid_t child = 0;
  ToolRun run;
  if (posix_spawn(&child, tool_text.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
  for (int waited_ms = 0; waited_ms < 60000; waited_ms += 20) {
    pid_t done = waitpid(child, &run.status, WNOHANG);
    if (done == child) {
      run.ended = true;
      return run;
    }
    timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, &run.status, 0);
  return run;
}

std::vector<fs::path> Dumps(const fs::path& folder) {
  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  return dumps;
}

std::string Hex(uint64_t value, int digits) {
  char text[32];
  snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string LowerHex(uint64_t value) {
  char text[32];
  snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  return text;
}

// What the crash handler logged, from every log file of the folder: the text
// after "[BugReport][T][QuilldropQos]" of each such line.
std::vector<std::string> CrashLogLines(const fs::path& folder) {
  const std::string marker = "[BugReport][T][QuilldropQos]";
  std::vector<std::string> lines;
  for (const std::string& name : log_test::FileNames(folder / "Logs")) {
    std::istringstream text(log_test::Utf16LeToUtf8(ReadFileBytes(folder / "Logs" / name)));
    for (std::string line; std::getline(text, line);) {
      size_t at = line.find(marker);
      if (at != std::string::npos) lines.push_back(line.substr(at + marker.size()));
    }
  }
  return lines;
}

bool InsideSomeModule(const MinidumpContents& dump, uint64_t address) {
  for (const auto& module : dump.modules) {
    if (address >= module.base && address - module.base < module.size) return true;
  }
  return false;
}

struct CrashCase {
  const char* mode;
  int signal_number;
  bool stack_overflow;
};

void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.mode; }

class CrashInChildTest : public testing::TestWithParam<CrashCase> {};

// The whole road of one crash: the process still dies of its signal, a dump
// named after the address appears and reads back, and the report callback
// received the same address as text within the wait.
TEST_P(CrashInChildTest, DumpsReportsAndDiesOfItsSignal) {
  const CrashCase& crash = GetParam();
  const TempFolder temp;
  const fs::path folder = temp.path();

  ToolRun run = RunCrashTool(crash.mode, folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), crash.signal_number);

  std::vector<fs::path> dumps = Dumps(folder);
  ASSERT_EQ(dumps.size(), 1u);
  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dumps[0].string(), &dump, &error)) << error;

  EXPECT_EQ(dumps[0].filename().string(), Hex(dump.exception_address, 1) + ".dmp");
  EXPECT_EQ(dump.exception_code, static_cast<uint32_t>(crash.signal_number));
  EXPECT_EQ(dump.context_rip, dump.exception_address);
  EXPECT_EQ(dump.context_flags & platform::minidump::kContextAmd64, platform::minidump::kContextAmd64);
  ASSERT_EQ(dump.thread_ids.size(), 1u);
  EXPECT_EQ(dump.thread_ids[0], dump.exception_thread_id);
  EXPECT_GT(dump.stack_size, 0u);
  if (!crash.stack_overflow) {
    EXPECT_LE(dump.stack_start, dump.context_rsp);
    EXPECT_GT(dump.stack_start + dump.stack_size, dump.context_rsp);
  }
  EXPECT_EQ(dump.architecture, platform::minidump::kArchitectureAmd64);
  EXPECT_EQ(dump.platform_id, platform::minidump::kPlatformLinux);
  EXPECT_TRUE(InsideSomeModule(dump, dump.exception_address));
  bool lists_tool = false;
  for (const auto& module : dump.modules) lists_tool |= module.name == (folder / "crash_tool").string();
  EXPECT_TRUE(lists_tool);
  EXPECT_EQ(CrashLogLines(folder), (std::vector<std::string>{"OnRequstReportData point=" + LowerHex(dump.exception_address)}));

  std::istringstream report(ReadFileBytes(folder / "report.txt"));
  std::string address_text;
  uint32_t overflow_base = 0, overflow_limit = 0;
  report >> address_text >> overflow_base >> overflow_limit;
  EXPECT_EQ(address_text, Hex(dump.exception_address, 16));
  // The crash-info block records the overflowing stack only for an overflow.
  EXPECT_EQ(overflow_base != 0 && overflow_limit != 0, crash.stack_overflow);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashInChildTest,
                         testing::Values(CrashCase{"null-write", SIGSEGV, false},
                                         CrashCase{"stack-overflow", SIGSEGV, true},
                                         CrashCase{"thread-overflow", SIGSEGV, true},
                                         CrashCase{"abort", SIGABRT, false}),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                           std::string name = info.param.mode;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST(CrashHandlerTest, NullWriteDumpRecordsTheWrittenAddress) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  ToolRun run = RunCrashTool("no-report", folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  // Without a callback nothing is reported, but the dump is written.
  EXPECT_FALSE(fs::exists(folder / "report.txt"));
  std::vector<fs::path> dumps = Dumps(folder);
  ASSERT_EQ(dumps.size(), 1u);
  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dumps[0].string(), &dump, &error)) << error;
  // A write access to address 0.
  EXPECT_EQ(dump.exception_parameters, (std::vector<uint64_t>{1, 0}));
  // The log line is written before the process ends, report or not.
  EXPECT_EQ(CrashLogLines(folder), (std::vector<std::string>{"OnRequstReportData point=" + LowerHex(dump.exception_address)}));
}

// A second crash at the same address keeps the first dump and still reports;
// the report text keeps its leading zeros, the file name has none.
TEST(CrashHandlerTest, SecondCrashAtTheSameAddressKeepsTheFirstDump) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  ToolRun first = RunCrashTool("fixed-address", folder);
  ASSERT_TRUE(first.ended);
  ASSERT_TRUE(WIFSIGNALED(first.status));
  const fs::path dump_path = folder / "7E5000.dmp";
  ASSERT_TRUE(fs::exists(dump_path));
  EXPECT_EQ(ReadFileBytes(folder / "report.txt"), "00000000007E5000\n0 0\n");
  std::string first_dump = ReadFileBytes(dump_path);
  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dump_path.string(), &dump, &error)) << error;
  EXPECT_EQ(dump.exception_address, 0x7E5000u);
  // The call pushed its return address: the dumped stack holds it at the
  // stack pointer, and it points back into the tool.
  ASSERT_LE(dump.stack_start, dump.context_rsp);
  ASSERT_LE(dump.context_rsp + 8, dump.stack_start + dump.stack_size);
  uint64_t return_address = 0;
  for (int i = 7; i >= 0; --i) return_address = (return_address << 8) | dump.stack_bytes[dump.context_rsp - dump.stack_start + i];
  EXPECT_TRUE(InsideSomeModule(dump, return_address));

  fs::remove(folder / "report.txt");
  ToolRun second = RunCrashTool("fixed-address", folder);
  ASSERT_TRUE(second.ended);
  ASSERT_TRUE(WIFSIGNALED(second.status));
  EXPECT_EQ(WTERMSIG(second.status), SIGSEGV);
  EXPECT_EQ(Dumps(folder).size(), 1u);
  EXPECT_EQ(ReadFileBytes(dump_path), first_dump);
  EXPECT_EQ(ReadFileBytes(folder / "report.txt"), "00000000007E5000\n0 0\n");
}

// The handler cannot be installed twice nor replaced through our own setter,
// and a crash after such attempts still reaches it.
TEST(CrashHandlerTest, InstalledHandlerStaysInPlace) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  ToolRun run = RunCrashTool("locked", folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_EQ(ReadFileBytes(folder / "checks.txt"), "second install refused, replacement refused\n");
  EXPECT_FALSE(fs::exists(folder / "foreign.txt"));
  EXPECT_EQ(Dumps(folder).size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "report.txt"));
}

}  // namespace
