#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "framework/support/crash_tool_runner.h"
#include "framework/support/minidump_reader.h"

// The crash tool's dumps opened in a debugger: every thread with its
// functions, the crashing thread's backtrace, the process id; and the dump of
// the crashing thread alone when the threads may not be traced.
namespace {

namespace fs = std::filesystem;

// What lldb says of a dump: the process id and, for each thread, its
// frames' text (the crashing thread first, as lldb selects it).
struct DebuggerView {
  std::string output;
  std::string process_line;
  std::vector<std::vector<std::string>> threads;
  int crashing_thread = -1;
};

DebuggerView OpenInLldb(const fs::path& dump, const fs::path& program) {
  const std::string command = "timeout 120 lldb --batch --no-lldbinit --core '" + dump.string() + "' '" +
                              program.string() + "' -o 'process status' -o 'thread backtrace all' 2>/dev/null";
  DebuggerView view;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) view.output.append(buffer, got);
  pclose(pipe);

  std::istringstream lines(view.output);
  bool in_backtrace = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Process ", 0) == 0 && view.process_line.empty()) view.process_line = line;
    if (line.find("thread backtrace all") != std::string::npos) in_backtrace = true;
    if (!in_backtrace) continue;
    if (line.rfind("* thread #", 0) == 0 || line.rfind("  thread #", 0) == 0) {
      if (line[0] == '*') view.crashing_thread = static_cast<int>(view.threads.size());
      view.threads.emplace_back();
    } else if (line.find("frame #") != std::string::npos && !view.threads.empty()) {
      view.threads.back().push_back(line);
    }
  }
  return view;
}

bool HasFrame(const std::vector<std::string>& frames, const std::string& function) {
  return std::any_of(frames.begin(), frames.end(),
                     [&](const std::string& frame) { return frame.find(function) != std::string::npos; });
}

// The first frame after `after` that runs `function`, -1 when none.
int FrameIndex(const std::vector<std::string>& frames, const std::string& function, int after = -1) {
  for (size_t i = static_cast<size_t>(after + 1); i < frames.size(); ++i) {
    if (frames[i].find(function) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

int ThreadsWithFrame(const DebuggerView& view, const std::string& function) {
  return static_cast<int>(std::count_if(view.threads.begin(), view.threads.end(),
                                        [&](const auto& frames) { return HasFrame(frames, function); }));
}

struct DumpCase {
  const char* mode;
  // The crashing thread's frames, innermost first (each found below the last).
  std::vector<std::string> crashing_frames;
};

void PrintTo(const DumpCase& dump_case, std::ostream* out) { *out << dump_case.mode; }

class WholeProcessDumpTest : public testing::TestWithParam<DumpCase> {
 protected:
  void SetUp() override {
    if (!CrashTestsRunInThisBuild()) GTEST_SKIP() << "crash tests do not run under ThreadSanitizer";
  }
};

// A child with two extra threads blocked in functions of known names
// crashes; lldb finds every thread with its functions, the crashing thread's
// backtrace and the child's real process id.
TEST_P(WholeProcessDumpTest, LldbUnwindsEveryThread) {
  const DumpCase& dump_case = GetParam();
  const TempFolder temp;
  const fs::path folder = temp.path();
  CrashToolRun run = RunCrashTool(dump_case.mode, folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  std::vector<fs::path> dumps = DumpFiles(folder);
  ASSERT_EQ(dumps.size(), 1u);

  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dumps[0].string(), &dump, &error)) << error;
  EXPECT_EQ(dump.process_id, static_cast<uint32_t>(run.pid));
  EXPECT_NE(dump.maps.find((folder / "crash_tool").string()), std::string::npos);
  bool tool_has_build_id = false;
  for (const auto& module : dump.modules) {
    tool_has_build_id |= module.name == (folder / "crash_tool").string() && !module.build_id.empty();
  }
  EXPECT_TRUE(tool_has_build_id);
  // The stacks and the code around the faulting instruction are in the
  // memory list.
  auto in_memory = [&](uint64_t address) {
    return std::any_of(dump.memory.begin(), dump.memory.end(),
                       [&](const MinidumpMemory& m) { return address >= m.start && address - m.start < m.size; });
  };
  EXPECT_TRUE(in_memory(dump.exception_address));
  EXPECT_GE(dump.memory.size(), dump.thread_ids.size());
  // No thread twice.
  std::vector<uint32_t> ids = dump.thread_ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  const DebuggerView view = OpenInLldb(dumps[0], folder / "crash_tool");
  EXPECT_EQ(view.process_line, "Process " + std::to_string(run.pid) + " stopped") << view.output;
  ASSERT_EQ(view.threads.size(), dump.thread_ids.size()) << view.output;
  ASSERT_GE(view.crashing_thread, 0) << view.output;
  const std::vector<std::string>& crashing = view.threads[static_cast<size_t>(view.crashing_thread)];
  int last = -1;
  for (const std::string& function : dump_case.crashing_frames) {
    last = FrameIndex(crashing, function, last);
    ASSERT_GE(last, 0) << function << "\n" << view.output;
  }
  EXPECT_EQ(ThreadsWithFrame(view, "BlockedInFirstWorker"), 1) << view.output;
  EXPECT_EQ(ThreadsWithFrame(view, "BlockedInSecondWorker"), 1) << view.output;
  EXPECT_EQ(ThreadsWithFrame(view, "crash_tool`main"), 1) << view.output;
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, WholeProcessDumpTest,
    testing::Values(DumpCase{"threads-null-write", {"NullWrite", "crash_tool`main"}},
                    DumpCase{"threads-thread-overflow", {"Recurse", "Recurse", "Recurse"}}),
    [](const testing::TestParamInfo<DumpCase>& info) {
      std::string name = info.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

class CrashingThreadOnlyDumpTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!CrashTestsRunInThisBuild()) GTEST_SKIP() << "crash tests do not run under ThreadSanitizer";
  }
};

// Tracing forbidden by a seccomp filter: the dump holds the crashing thread
// alone, still unwinds to main with the real process id, the log says why,
// and the report still goes out.
TEST_F(CrashingThreadOnlyDumpTest, TracingRefusedWritesTheCrashingThreadAndLogsWhy) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  CrashToolRun run = RunCrashTool("threads-trace-refused", folder);
  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  std::vector<fs::path> dumps = DumpFiles(folder);
  ASSERT_EQ(dumps.size(), 1u);
  MinidumpContents dump;
  std::string error;
  ASSERT_TRUE(ReadMinidump(dumps[0].string(), &dump, &error)) << error;
  ASSERT_EQ(dump.thread_ids.size(), 1u);
  EXPECT_EQ(dump.thread_ids[0], dump.exception_thread_id);
  EXPECT_EQ(dump.process_id, static_cast<uint32_t>(run.pid));
  EXPECT_TRUE(fs::exists(folder / "report.txt"));

  std::vector<std::string> lines = BugReportLogLines(folder);
  const std::string why =
      "[WriteMiniDump]dump of the crashing thread only: the system refused to let the dump helper trace the other "
      "threads (error 1, Operation not permitted)";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), why), 1) << testing::PrintToString(lines);

  const DebuggerView view = OpenInLldb(dumps[0], folder / "crash_tool");
  EXPECT_EQ(view.process_line, "Process " + std::to_string(run.pid) + " stopped") << view.output;
  ASSERT_EQ(view.threads.size(), 1u) << view.output;
  const std::vector<std::string>& crashing = view.threads[0];
  int crash_frame = FrameIndex(crashing, "NullWrite");
  ASSERT_GE(crash_frame, 0) << view.output;
  EXPECT_GE(FrameIndex(crashing, "crash_tool`main", crash_frame), 0) << view.output;
}

}  // namespace
