// Loggers in a process of their own (a copy of tools/log_tool beside its
// "LogConfig.ini"): which lines go where, how they look and where they are cut.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "log_tool_runner.h"

namespace {

using log_test::ExpectedFileText;
using log_test::RunTool;
using log_test::ToolFolder;
using log_test::ToolRun;

// "{T}" in an expected text stands for the prefix part "[T<thread id>]" of the
// tool's only thread, whose id is the process id.
std::string Expand(std::string text, int pid) {
  const std::string thread = "[T" + std::to_string(pid) + "]";
  // Searching on from `at` after a replacement works because "[T<pid>]" contains no "{T}". Each
  // placeholder is therefore replaced once, and the loop ends.
  for (size_t at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at)) {
    text.replace(at, 3, thread);
  }
  return text;
}

TEST(LoggerProcessTest, WithoutLevelLettersNothingIsLoggedAndNoLogFileAppears) {
  // The steps use the logt, loge, trace, error and printf calls, so none of those calls may give
  // output while no upper-case letter is set.
  const std::vector<std::string> steps = {"logt", "MainLog", "a", "loge", "CfgMgr", "b", "trace", "Default", "c",
                                          "error", "Long", "d", "printf", "63", "e"};
  // Lower-case letters, empty values, unknown characters and an empty key of the logger's own each
  // leave both masks at zero. The test then also expects no Logs folder at all.
  const char* configs[] = {
      nullptr,  // no "LogConfig.ini" at all
      "[Default]\nOutputDebugString=et\nWriteToLogFile=et\n",
      "[Default]\nOutputDebugString=\nWriteToLogFile=XYZ 123\n",
      "[MainLog]\nWriteToLogFile=\n",
  };
  // Each configuration gets a fresh folder and process. A null entry writes no LogConfig.ini.
  for (const char* config : configs) {
    SCOPED_TRACE(config ? config : "(no file)");
    ToolFolder folder;
    if (config) folder.Configure(config);
    ToolRun run = RunTool(folder.tool(), steps);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.debug_output, "");
    EXPECT_FALSE(log_test::fs::exists(folder.logs()));
  }
}

// One routing scenario. The steps are passed to the tool as arguments, in order. The expected
// texts hold "{T}", which Expand fills in after the run, once the process id is known.
struct RoutingCase {
  const char* name;
  const char* config;
  std::vector<std::string> steps;
  std::string debug_output;          // "{T}" stands for "[T<thread id>]"
  std::vector<std::string> file_parts;  // message parts of the file lines, in order
};

TEST(LoggerProcessTest, LevelsComeFromDefaultUnlessTheLoggerHasItsOwnKey) {
  // Two worked cases. With "xxxxxxxxxxxxxxTE" the T is counted and the E after it is not, so loge
  // line b is dropped. In the printf case, 34 is 0x22 (T and C): it reaches the file through T and
  // the debug output through C, and is shown as T, its lower level. 32 is C alone, so it goes to
  // the debug output only, and 4 matches neither mask.
  const RoutingCase cases[] = {
      {"an empty own key silences the logger's file lines",
       "[Default]\nWriteToLogFile=ET\n[CfgMgr]\nWriteToLogFile=\n",
       {"logt", "CfgMgr", "a", "loge", "CfgMgr", "b", "logt", "MainLog", "c", "loge", "MainLog", "d",
        "trace", "Default", "e", "error", "Default", "f"},
       "",
       {"{T}[MainLog][T][Tool]value:c\n", "{T}[MainLog][E][Tool]value:d\n", "{T}[][T]e\n", "{T}[][E]f\n"}},
      {"debug output and file have masks of their own",
       "[Default]\nOutputDebugString=T\nWriteToLogFile=E\n[MainLog]\nOutputDebugString=E\n",
       {"logt", "CfgMgr", "a", "loge", "CfgMgr", "b", "logt", "MainLog", "c", "loge", "MainLog", "d"},
       "{T}[CfgMgr][T][Tool]value:a\n{T}[MainLog][E][Tool]value:d\n",
       {"{T}[CfgMgr][E][Tool]value:b\n", "{T}[MainLog][E][Tool]value:d\n"}},
      {"only upper-case level letters count",
       "[MainLog]\nWriteToLogFile= e t E ?\n",
       {"loge", "MainLog", "a", "logt", "MainLog", "b", "loge", "CfgMgr", "c"},
       "",
       {"{T}[MainLog][E][Tool]value:a\n"}},
      {"letters beyond the fifteenth do not count",
       "[Default]\nWriteToLogFile=xxxxxxxxxxxxxxTE\n",
       {"logt", "MainLog", "a", "loge", "MainLog", "b"},
       "",
       {"{T}[MainLog][T][Tool]value:a\n"}},
      {"a name of 32 bytes or more is not shown but still selects its section",
       "[ANameOfThirtyTwoBytesOrMoreXXXXX]\nWriteToLogFile=T\n",
       {"logt", "Long", "a", "logt", "MainLog", "b"},
       "",
       {"{T}[][T][Tool]value:a\n"}},
      {"'%' in a name or in a plain text is written as it is",
       "[Default]\nWriteToLogFile=T\n",
       {"logt", "Percent", "%d%s", "trace", "MainLog", "100%d %s %%", "error", "MainLog", "not written"},
       "",
       {"{T}[Rate%d%s][T][Tool]value:%d%s\n", "{T}[MainLog][T]100%d %s %%\n"}},
      {"LogPrintf shows the module and the lowest of its levels",
       "[Default]\nWriteToLogFile=T\nOutputDebugString=C\n",
       {"printf", "34", "both", "printf", "32", "debug only", "printf", "4", "neither"},
       "{T}[comm_center][T][comm_center::Send]both 50%\n{T}[comm_center][C][comm_center::Send]debug only 50%\n",
       {"{T}[comm_center][T][comm_center::Send]both 50%\n"}},
      {"text beyond ASCII arrives whole",
       "[Default]\nWriteToLogFile=T\nOutputDebugString=T\n",
       {"logt", "MainLog", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
       "{T}[MainLog][T][Tool]value:Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n",
       {"{T}[MainLog][T][Tool]value:Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n"}},
  };
  // Each case needs a fresh folder and process, because the configuration is read only once per
  // process.
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFolder folder;
    folder.Configure(c.config);
    ToolRun run = RunTool(folder.tool(), c.steps);
    ASSERT_EQ(run.exit_code, 0);
    // The debug output is compared in full. A line that arrives where it should not fails the case
    // just as a missing line does.
    EXPECT_EQ(run.debug_output, Expand(c.debug_output, run.process_id));
    // A file mask creates the file, even when none of the lines reach it.
    std::vector<std::string> parts;
    for (const std::string& part : c.file_parts) parts.push_back(Expand(part, run.process_id));
    // With no expected parts the expected text is "". That differs from the "<N log files>" text
    // returned when there is not exactly one file.
    EXPECT_EQ(folder.LogTextWithoutTimes(), ExpectedFileText(run.process_id, parts));
  }
}

// The file is read once per process: a logger built after it changed (or
// went) still takes its levels from what the first logger read.
TEST(LoggerProcessTest, TheConfigurationIsReadOnceForEveryLoggerOfTheProcess) {
  ToolFolder folder;
  folder.Configure("[Default]\nWriteToLogFile=T\n[Late]\nWriteToLogFile=E\n");
  // The rewritten file would give Late T and Other (through Default) only E. The expected lines
  // match the first reading instead: Late with E drops its trace line, while Other and MainLog
  // with Default T keep theirs.
  ToolRun run = RunTool(
      folder.tool(), {"rewrite-config", "[Default]\nWriteToLogFile=E\n[Late]\nWriteToLogFile=T\n", "new-logger", "Late",
                      "not written", "new-logger", "Other", "written", "logt", "MainLog", "also written"});
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(folder.LogTextWithoutTimes(),
            ExpectedFileText(run.process_id, {Expand("{T}[Other][T][Tool]value:written\n", run.process_id),
                                              Expand("{T}[MainLog][T][Tool]value:also written\n", run.process_id)}));
}

TEST(LoggerProcessTest, MessagesAreCutAtTheirLimits) {
  ToolFolder folder;
  folder.Configure("[Default]\nWriteToLogFile=T\nOutputDebugString=T\n");
  // A message part is at most 511 characters; a format that with the prefix
  // and line end is 511 long fits, one character more loses the line end,
  // more than that cuts into the format before its values are filled in.
  ToolRun run = RunTool(folder.tool(), {"logt-sized", "MainLog", "511", "logt-sized", "MainLog", "512",
                                        "logt-sized", "MainLog", "600", "trace", "MainLog", "after"});
  ASSERT_EQ(run.exit_code, 0);
  const std::string prefix = Expand("{T}[MainLog][T]", run.process_id);
  // With pid 1234 the prefix "[T1234][MainLog][T]" is 19 characters. The 511 case then has 487
  // x's, the 512 case has 488 x's and no line end, and the 600 case is 492 x's with no "|7|" at
  // all.
  const std::vector<std::string> parts = {
      prefix + std::string(511 - prefix.size() - 5, 'x') + "|7|\n",
      prefix + std::string(512 - prefix.size() - 5, 'x') + "|7|",
      prefix + std::string(511 - prefix.size(), 'x'),
      prefix + "after\n",
  };
  // The cut parts lack a line end, so in the debug output the next part follows on the same line.
  EXPECT_EQ(run.debug_output, parts[0] + parts[1] + parts[2] + parts[3]);
  EXPECT_EQ(folder.LogTextWithoutTimes(), ExpectedFileText(run.process_id, parts));
}

TEST(LoggerProcessTest, LongValuesAreCutAt2047CharactersAndFileLinesAt1023) {
  ToolFolder folder;
  folder.Configure("[Default]\nWriteToLogFile=T\nOutputDebugString=T\n");
  ToolRun run = RunTool(folder.tool(), {"logt", "MainLog", std::string(3000, 'y'), "trace", "MainLog", "next"});
  ASSERT_EQ(run.exit_code, 0);
  const std::string prefix = Expand("{T}[MainLog][T][Tool]value:", run.process_id);
  // With pid 1234 the prefix "[T1234][MainLog][T][Tool]value:" is 31 characters, leaving 2016 y's
  // in the 2047-character message.
  const std::string message = prefix + std::string(2047 - prefix.size(), 'y');
  const std::string next = Expand("{T}[MainLog][T]next\n", run.process_id);
  EXPECT_EQ(run.debug_output, message + next);
  const std::string pid = std::to_string(run.process_id);
  // The cut is applied to text whose time has already been replaced. This keeps lengths, since a
  // real time also has eight characters. With pid 1234 the lead "0\tHH:MM:SS\t[P1234]" is 18
  // characters, so 1005 characters of the message remain. The cut line has no line end, so line
  // "1" follows directly.
  EXPECT_EQ(folder.LogTextWithoutTimes(),
            ("0\tHH:MM:SS\t[P" + pid + "]" + message).substr(0, 1023) + "1\tHH:MM:SS\t[P" + pid + "]" + next);
}

TEST(LoggerProcessTest, LinesOfAllLoggersAndThreadsAreNumberedInFileOrder) {
  ToolFolder folder;
  folder.Configure("[Default]\nWriteToLogFile=T\n");
  const int kThreads = 8;
  const int kLinesEach = 100;
  ToolRun run = RunTool(folder.tool(), {"threads", std::to_string(kThreads), std::to_string(kLinesEach)});
  ASSERT_EQ(run.exit_code, 0);

  std::vector<std::string> names = folder.LogFileNames();
  ASSERT_EQ(names.size(), 1u);
  std::vector<std::string> lines = log_test::ReadLogLines(folder.logs() / names[0]);
  // Eight threads with 100 lines each give 800 lines, all in one file.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // The captures are the line number, the logger name, the thread index (one digit, enough for up
  // to ten threads) and the thread's own line count.
  const std::regex line_form("(\\d+)\t\\d\\d:\\d\\d:\\d\\d\t\\[P" + std::to_string(run.process_id) +
                             "\\]\\[T\\d+\\]\\[(MainLog|CfgMgr)\\]\\[T\\]\\[Worker\\]thread (\\d) line (\\d+)\n");
  // Missing entries start at 0, so each thread's lines must appear as 0, 1, 2 and so on, however
  // the threads interleave.
  std::map<int, int> next_line_of_thread;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[i], match, line_form)) << lines[i];
    // The number written in the file must equal the line's position, so numbering follows file
    // order across all threads.
    EXPECT_EQ(std::stoi(match[1]), static_cast<int>(i));
    int thread = std::stoi(match[3]);
    EXPECT_EQ(std::stoi(match[4]), next_line_of_thread[thread]++);
    // Odd line counts must come from CfgMgr and even ones from MainLog.
    EXPECT_EQ(match[2], std::stoi(match[4]) % 2 ? "CfgMgr" : "MainLog");
  }
}

TEST(LoggerProcessTest, ExitStepsOfOtherGlobalsStillReachTheFile) {
  ToolFolder folder;
  folder.Configure("[Default]\nWriteToLogFile=T\n");
  ToolRun run = RunTool(folder.tool(), {"at-exit", "trace", "MainLog", "running"});
  ASSERT_EQ(run.exit_code, 0);
  // The LogsDuringExit line is written after the steps, while the process exits. It must still
  // follow the trace line in the file.
  EXPECT_EQ(folder.LogTextWithoutTimes(),
            ExpectedFileText(run.process_id, {Expand("{T}[MainLog][T]running\n", run.process_id),
                                              Expand("{T}[MainLog][T][LogsDuringExit]destroyed\n", run.process_id)}));
}

}  // namespace
