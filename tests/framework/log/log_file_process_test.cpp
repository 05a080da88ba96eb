// The log file of a process (a copy of tools/log_tool): its name and encoding,
// what happens when it cannot be created, and the removal of old logs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log_tool_runner.h"
#include "platform/exclusive_file.h"

namespace {

namespace fs = log_test::fs;
using log_test::ExpectedFileText;
using log_test::RunTool;
using log_test::ToolFolder;
using log_test::ToolProcess;
using log_test::ToolRun;

constexpr const char* kTraceToBoth = "[Default]\nWriteToLogFile=T\nOutputDebugString=T\n";

std::string TraceLine(int pid, const std::string& text) {
  return "[T" + std::to_string(pid) + "][MainLog][T][Tool]value:" + text + "\n";
}

TEST(LogFileProcessTest, FileIsNamedAfterTheExecutableAndStartsWithTheByteOrderMark) {
  ToolFolder folder("orbweld.tool");
  folder.Configure("[Default]\nWriteToLogFile=T\n");
  std::time_t before = std::time(nullptr);
  ToolRun run = RunTool(folder.tool(), {"logt", "MainLog", "a"});
  std::time_t after = std::time(nullptr);
  ASSERT_EQ(run.exit_code, 0);

  std::vector<std::string> names = folder.LogFileNames();
  ASSERT_EQ(names.size(), 1u);
  std::vector<std::string> stamps;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
    stamps.push_back(std::string("orbweld.tool") + stamp + ".log");
  }
  EXPECT_NE(std::find(stamps.begin(), stamps.end(), names[0]), stamps.end()) << names[0];

  bool has_byte_order_mark = false;
  EXPECT_EQ(folder.LogTextWithoutTimes(&has_byte_order_mark), ExpectedFileText(run.process_id, {TraceLine(run.process_id, "a")}));
  EXPECT_TRUE(has_byte_order_mark);
}

TEST(LogFileProcessTest, WithoutALogFileLinesStillReachTheDebugOutput) {
  struct Case {
    const char* name;
    std::string subfolder;
    bool logs_is_a_file;
  } cases[] = {
      {"a file named Logs is in the way", "app", true},
      {"the log file's path would be too long", "app/" + std::string(200, 'a') + "/" + std::string(60, 'b'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFolder folder("orbweld_tool", c.subfolder);
    folder.Configure(kTraceToBoth);
    if (c.logs_is_a_file) log_test::WriteTextFile(folder.logs(), "not a folder");
    ToolRun run = RunTool(folder.tool(), {"logt", "MainLog", "a", "logt", "MainLog", "b"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.debug_output, TraceLine(run.process_id, "a") + TraceLine(run.process_id, "b"));
    EXPECT_EQ(fs::is_directory(folder.logs()), false);
  }
}

// The log file's path is limited to 259 characters, measured with the
// separator in front of the executable's name counted as well.
TEST(LogFileProcessTest, PathLimitCountsTheSeparatorOfTheNamePart) {
  // "<folder>/Logs/" "/orbweld_tool" "YYYYMMDD_HHMMSS" ".log"
  constexpr size_t kUnitsBesideFolder = 6 + 13 + 15 + 4;
  const size_t temp_units = (fs::temp_directory_path() / "orbweld_log_XXXXXX").string().size();
  for (size_t measured : {259u, 260u}) {
    SCOPED_TRACE(measured);
    const size_t folder_units = measured - kUnitsBesideFolder;
    ASSERT_GT(folder_units, temp_units + 5);
    ToolFolder folder("orbweld_tool", "app/" + std::string(folder_units - temp_units - 5, 'p'));
    ASSERT_EQ(folder.folder().string().size(), folder_units);
    folder.Configure(kTraceToBoth);
    ToolRun run = RunTool(folder.tool(), {"logt", "MainLog", "a"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.debug_output, TraceLine(run.process_id, "a"));
    EXPECT_EQ(folder.LogFileNames().size(), measured < 260 ? 1u : 0u);
  }
}

// Waits until just after the clock has moved to a new second, so that what
// follows most likely happens within one second.
void WaitForFreshSecond() {
  std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(LogFileProcessTest, ASecondProcessInTheSameSecondLogsOnlyToTheDebugOutput) {
  ToolFolder folder;
  folder.Configure(kTraceToBoth);
  // Both processes name their file after the second they start in; when the
  // clock moves on in between, they do not collide and we try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::error_code ignored;
    fs::remove_all(folder.logs(), ignored);
    WaitForFreshSecond();
    ToolProcess first(folder.tool(), {"logt", "MainLog", "first", "hold", "logt", "MainLog", "first again"});
    ASSERT_EQ(first.ReadLine(), "ready\n");
    ToolRun second = RunTool(folder.tool(), {"logt", "MainLog", "second"});
    ASSERT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.debug_output, TraceLine(second.process_id, "second"));
    ASSERT_EQ(first.Wait(), 0);
    if (folder.LogFileNames().size() != 1) continue;

    EXPECT_EQ(folder.LogTextWithoutTimes(),
              ExpectedFileText(first.pid(), {TraceLine(first.pid(), "first"), TraceLine(first.pid(), "first again")}));
    return;
  }
  FAIL() << "the two processes never started within one second";
}

// Log files left by earlier runs, created in the order given.
void CreateOldLogs(const fs::path& logs, const std::vector<std::string>& names) {
  fs::create_directories(logs);
  std::time_t modified = std::time(nullptr) - 3600;
  for (const std::string& name : names) {
    log_test::WriteTextFile(logs / name, "old");
    // Where the file system keeps no creation time the modification time
    // stands in: give it the same order.
    timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, (logs / name).c_str(), times, 0);
    modified += 10;
    // Creation times are only as fine as the kernel's coarse clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(LogFileProcessTest, OnlyTheNewestEightOldLogsOfTheSameExecutableRemain) {
  struct Case {
    const char* name;
    bool lock_oldest;
  } cases[] = {{"no old log in use", false}, {"the oldest log still written by a live process", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFolder folder;
    folder.Configure("[Default]\nWriteToLogFile=T\n");
    // Created in an order that differs from the order of their names.
    const std::vector<std::string> own = {
        "orbweld_tool20250101_000005.log", "orbweld_tool20250101_000011.log", "orbweld_tool20250101_000000.log",
        "orbweld_tool20250101_000007.log", "orbweld_tool20250101_000002.log", "orbweld_tool20250101_000009.log",
        "orbweld_tool20250101_000001.log", "orbweld_tool20250101_000010.log", "orbweld_tool20250101_000003.log",
        "orbweld_tool20250101_000008.log", "orbweld_tool20250101_000004.log", "orbweld_tool20250101_000006.log",
    };
    const std::vector<std::string> others = {"other_tool20240101_000000.log", "orbweld_tool.txt"};
    fs::create_directories(folder.logs() / "orbweld_tool_folder.log");
    CreateOldLogs(folder.logs(), others);
    CreateOldLogs(folder.logs(), own);

    platform::FileHandle held = platform::kInvalidFileHandle;
    if (c.lock_oldest) {
      held = platform::CreateExclusiveFile((folder.logs() / own[0]).string());
      ASSERT_NE(held, platform::kInvalidFileHandle);
    }
    ToolRun run = RunTool(folder.tool(), {"logt", "MainLog", "new"});
    platform::CloseExclusiveFile(held);
    ASSERT_EQ(run.exit_code, 0);

    std::vector<std::string> old_logs = others;
    old_logs.push_back("orbweld_tool_folder.log");
    old_logs.insert(old_logs.end(), own.begin(), own.end());
    // The four created first go, unless one is held by a live writer.
    std::vector<std::string> expected = others;
    expected.push_back("orbweld_tool_folder.log");
    if (c.lock_oldest) expected.push_back(own[0]);
    expected.insert(expected.end(), own.begin() + 4, own.end());
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> remaining;
    std::vector<std::string> created;
    for (const std::string& name : folder.LogFileNames()) {
      bool old = std::find(old_logs.begin(), old_logs.end(), name) != old_logs.end();
      (old ? remaining : created).push_back(name);
    }
    EXPECT_EQ(remaining, expected);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(std::regex_match(created[0], std::regex("orbweld_tool\\d{8}_\\d{6}\\.log"))) << created[0];
  }
}

}  // namespace
