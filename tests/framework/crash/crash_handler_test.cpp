#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "framework/support/crash_tool_runner.h"
#include "framework/support/minidump_reader.h"
#include "platform/crash/minidump_format.h"

namespace {

namespace fs = std::filesystem;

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

// The crash handler's "[QuilldropQos]" lines: the text after that tag.
std::vector<std::string> CrashLogLines(const fs::path& folder) {
  const std::string tag = "[QuilldropQos]";
  std::vector<std::string> lines;
  for (const std::string& line : BugReportLogLines(folder)) {
    if (line.rfind(tag, 0) == 0) lines.push_back(line.substr(tag.size()));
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

// Crashes run in child processes; not in a ThreadSanitizer build.
class CrashHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!CrashTestsRunInThisBuild()) GTEST_SKIP() << "crash tests do not run under ThreadSanitizer";
  }
};

class CrashInChildTest : public testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    if (!CrashTestsRunInThisBuild()) GTEST_SKIP() << "crash tests do not run under ThreadSanitizer";
  }
};

// The whole road of one crash: the process still dies of its signal, a dump
// named after the address appears and reads back, and the report callback
// received the same address as text within the wait.
TEST_P(CrashInChildTest, DumpsReportsAndDiesOfItsSignal) {
  const CrashCase& crash = GetParam();
  const TempFolder temp;
  const fs::path folder = temp.path();

  CrashToolRun run = RunCrashTool(crash.mode, folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), crash.signal_number);

  std::vector<fs::path> dumps = DumpFiles(folder);
  ASSERT_EQ(dumps.size(), 1u);
  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dumps[0].string(), &dump, &error)) << error;

  EXPECT_EQ(dumps[0].filename().string(), Hex(dump.exception_address, 1) + ".dmp");
  // It holds the process's memory: for the user alone.
  EXPECT_EQ(fs::status(dumps[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dump.exception_code, static_cast<uint32_t>(crash.signal_number));
  EXPECT_EQ(dump.context_rip, dump.exception_address);
  EXPECT_EQ(dump.context_flags & platform::minidump::kContextAmd64, platform::minidump::kContextAmd64);
  // The crashing thread first, then the others (at least the hand-off's
  // delivery thread); the process's own id.
  ASSERT_GE(dump.thread_ids.size(), 2u);
  EXPECT_EQ(dump.thread_ids[0], dump.exception_thread_id);
  EXPECT_EQ(dump.process_id, static_cast<uint32_t>(run.pid));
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

TEST_F(CrashHandlerTest, NullWriteDumpRecordsTheWrittenAddress) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  CrashToolRun run = RunCrashTool("no-report", folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  // Without a callback nothing is reported, but the dump is written.
  EXPECT_FALSE(fs::exists(folder / "report.txt"));
  std::vector<fs::path> dumps = DumpFiles(folder);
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
TEST_F(CrashHandlerTest, SecondCrashAtTheSameAddressKeepsTheFirstDump) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  CrashToolRun first = RunCrashTool("fixed-address", folder);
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
  CrashToolRun second = RunCrashTool("fixed-address", folder);
  ASSERT_TRUE(second.ended);
  ASSERT_TRUE(WIFSIGNALED(second.status));
  EXPECT_EQ(WTERMSIG(second.status), SIGSEGV);
  EXPECT_EQ(DumpFiles(folder).size(), 1u);
  EXPECT_EQ(ReadFileBytes(dump_path), first_dump);
  EXPECT_EQ(ReadFileBytes(folder / "report.txt"), "00000000007E5000\n0 0\n");
}

// The handler cannot be installed twice nor replaced through our own setter,
// and a crash after such attempts still reaches it.
TEST_F(CrashHandlerTest, InstalledHandlerStaysInPlace) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  CrashToolRun run = RunCrashTool("locked", folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_EQ(ReadFileBytes(folder / "checks.txt"), "second install refused, replacement refused\n");
  EXPECT_FALSE(fs::exists(folder / "foreign.txt"));
  EXPECT_EQ(DumpFiles(folder).size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "report.txt"));
}

}  // namespace
