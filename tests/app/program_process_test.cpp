/*
 * Runs the built downloader and a test-stage build of it as child processes, each copied into a
 * folder of its own under a temporary folder. The tests check exit statuses, standard error, ready
 * lines on standard output and the UTF-16LE log files the programs write. Start forks and executes
 * a program with one pipe for output and one for error, plus extra environment settings. ReadLine
 * waits for a stage's ready line, ReadAll drains and closes a pipe, and Wait turns the end of the
 * child into one number. The fixture installs both programs in SetUp and sends state, runtime,
 * config and data folders into the temporary folder, with the display variables left empty.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "framework/text/code_page.h"

using namespace framework;

namespace fs = std::filesystem;

namespace {

// ORBWELD_TEST_TOOLS_DIR is set at build time. The program itself is found two folders above it,
// in app.
const std::string kToolsDir = ORBWELD_TEST_TOOLS_DIR;

// A Child with pid -1 and both descriptors -1 is what Start returns when it cannot make a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
  int err = -1;  // the child's standard error
};

// Starts `program` with `args` and the extra environment `env` ("NAME=value").
Child Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  // This branch runs only in the child. It points descriptors 1 and 2 at the pipes' write ends and
  // closes the read ends, which the child does not use.
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // Each setting is "NAME=value", and "NAME=" gives an empty value, as with DISPLAY=. putenv
    // keeps the pointer, and the forked copy of the strings lives until execv replaces the
    // process.
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // This line is reached only when execv fails, so Wait then reports 127. _exit leaves the
    // forked copy without running the test process's exit handlers.
    _exit(127);
  }
  // The parent closes its copies of the write ends. Otherwise read would never see end of file
  // after the child exits, and ReadAll would block.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Appends until read returns 0 (end of file) or an error, then closes the descriptor. A test
// drains a child's pipes before it waits on that child.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Reads one byte at a time so nothing past the newline is consumed, and a later ReadAll still gets
// the rest. The newline is dropped. At end of file it returns whatever was read, possibly "". The
// descriptor stays open.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The lines of every log file the program in `folder` wrote (UTF-16LE).
std::vector<std::string> LogLines(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(folder) / "Logs", error)) {
    const std::string bytes = ReadFileBytes(entry.path());
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // For example, bytes 0x41 0x00 become u'A', and 0xAC 0x20 become U+20AC.
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    // A leading byte order mark is removed, so the first line compares like the others.
    if (!wide.empty() && wide[0] == u'\xFEFF') wide.erase(0, 1);
    std::string text;
    WideToUtf8(wide, text);
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
  }
  return lines;
}

// Counts lines that hold `part` anywhere. A prefix such as "[MainLog][T][Main]" therefore matches
// every line of that log, whatever follows it.
int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// The exit status, or 1000 + the signal when the child was killed.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

class ProgramProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each program runs from a folder of its own: it keeps its configuration
    // and logs beside itself.
    program_ = Install(fs::path(kToolsDir).parent_path().parent_path() / "app" / "orbweld-downloader", "program");
    tool_ = Install(fs::path(kToolsDir) / "downloader_with_test_stages", "tool");
    // The children's state and runtime folders lie in the temporary folder, and DISPLAY and
    // WAYLAND_DISPLAY are set empty for them.
    env_ = {"ORBWELD_STATE_DIR=" + temp_.Path("state"), "XDG_RUNTIME_DIR=" + temp_.path(), "DISPLAY=",
            "WAYLAND_DISPLAY="};
    // A run that completes registers the launcher with the desktop: never the desktop of the user who tests.
    env_.insert(env_.end(), {"XDG_CONFIG_HOME=" + temp_.Path("config"), "XDG_DATA_HOME=" + temp_.Path("data")});
  }

  // fs::copy_file throws when the target exists, so each folder name can be installed once per
  // test. This is why later tests name a folder per case. Each folder also gets a LogConfig.ini,
  // whose settings decide which log lines the tests can count.
  std::string Install(const fs::path& binary, const std::string& folder) {
    fs::create_directories(temp_.Path(folder));
    const fs::path target = fs::path(temp_.Path(folder)) / binary.filename();
    fs::copy_file(binary, target);
    temp_.WriteFile(folder + "/LogConfig.ini", "[Default]\nOutputDebugString=\nWriteToLogFile=ET\n");
    return target.string();
  }

  // Returns a copy of the fixture's settings plus `extra`, unless extra is empty.
  std::vector<std::string> Env(const std::string& extra = "") const {
    std::vector<std::string> env = env_;
    if (!extra.empty()) env.push_back(extra);
    return env;
  }

  TempFolder temp_;
  std::string program_;
  std::string tool_;
  std::vector<std::string> env_;
};

TEST_F(ProgramProcessTest, ASecondInstanceExitsWithZeroWhileTheFirstRuns) {
  // The first instance prints "ready" once it waits at its stage. Reading that line first makes
  // sure it is running before the second instance starts.
  Child first = Start(tool_, {}, Env("ORBWELD_TEST_ROAD=wait"));
  ASSERT_EQ(ReadLine(first.out), "ready");

  Child second = Start(program_, {"/S"}, Env());
  EXPECT_EQ(Wait(second.pid), 0);
  ReadAll(second.out);
  ReadAll(second.err);
  // Quilldrop.xml is absent from the program's folder, which shows the second instance stopped
  // early.
  EXPECT_FALSE(fs::exists(fs::path(program_).parent_path() / "Quilldrop.xml"))
      << "the second instance went past the single-instance check";
  const std::vector<std::string> second_log = LogLines(fs::path(program_).parent_path().string());
  // Three lines in all, each from [Main], among them the Begin line and one line for the argument
  // /S.
  EXPECT_EQ(second_log.size(), 3u) << "only the command line is logged";
  EXPECT_EQ(CountContaining(second_log, "[MainLog][T][Main]"), static_cast<int>(second_log.size()));
  EXPECT_EQ(CountContaining(second_log, "[Main]Begin, cmd:/S"), 1);
  EXPECT_EQ(CountContaining(second_log, "[Main]      /S"), 1);

  // The first instance is ended and reaped, and its pipes are drained, before the third start.
  // Otherwise the third would still meet a running first instance.
  kill(first.pid, SIGTERM);
  Wait(first.pid);
  ReadAll(first.out);
  ReadAll(first.err);

  // Once the first is gone, a new start runs as the first instance.
  Child third = Start(program_, {"/S"}, Env());
  // Only the low byte of an exit code reaches the status. 7200002 is 0x6DDD02, so the expected
  // status is 2.
  EXPECT_EQ(Wait(third.pid), 7200002 & 0xFF) << "it runs on to the download stage, which finds no engine module";
  ReadAll(third.out);
  ReadAll(third.err);
}

TEST_F(ProgramProcessTest, ADeniedPrivilegeExitsWith255AfterTheMessage) {
  // ORBWELD_DENIED_PRIVILEGES names the privilege the run is to be refused. Standard error is read
  // to its end before Wait, which then expects 255.
  Child child = Start(program_, {}, Env("ORBWELD_DENIED_PRIVILEGES=SeCreateGlobalPrivilege"));
  const std::string err = ReadAll(child.err);
  ReadAll(child.out);
  EXPECT_EQ(Wait(child.pid), 255);
  EXPECT_NE(err.find("We were unable to obtain the appropriate permissions, please turn on UAC!"), std::string::npos)
      << err;
}

TEST_F(ProgramProcessTest, TheExitStatusCarriesTheStageFailure) {
  const struct {
    std::vector<std::string> args;
    std::string road;
    // The road makes the test-stage build fail at the download stage with the given code, or
    // complete. The expected status is the code's low byte: 7200101 gives 101 and -1 gives 255.
    // 7200000 has low byte 0, yet the case expects 1, so a failing stage never shows as status 0.
    int status;
  } cases[] = {
      {{"/S"}, "download_fail:7200101", 101},
      {{"/S"}, "download_fail:7200002", 2},
      {{"/S"}, "download_fail:-1", 255},
      {{"/S"}, "download_fail:7200000", 1},
      {{"/S"}, "complete", 0},
      {{"/SkipSelDir"}, "download_fail:7200102", 102},  // no window to wait on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    Child child = Start(tool_, c.args, Env("ORBWELD_TEST_ROAD=" + c.road));
    ReadAll(child.out);
    ReadAll(child.err);
    EXPECT_EQ(Wait(child.pid), c.status);
  }
}

TEST_F(ProgramProcessTest, ASilentFailureQuitsOnceWithoutWaitingForTheUser) {
  Child child = Start(tool_, {"/S"}, Env("ORBWELD_TEST_ROAD=download_fail:7200002"));
  ReadAll(child.out);
  ReadAll(child.err);
  EXPECT_EQ(Wait(child.pid), 2);
  const std::vector<std::string> log = LogLines(fs::path(tool_).parent_path().string());
  // Each of these lines appears exactly once: the failure is handled a single time, and the exit
  // code is set once.
  EXPECT_EQ(CountContaining(log, "[WrenlyManager::OnStageFailed]wParam:7200002, lParam:0"), 1);
  EXPECT_EQ(CountContaining(log, "[WrenlyManager::OnStageFailed]on download FAIL"), 1);
  EXPECT_EQ(CountContaining(log, "[WrenlyManager::OnStageFailed]exit for silent install"), 1);
  EXPECT_EQ(CountContaining(log, "[WrenlyManager]SetExitCode(7200002)"), 1);
}

// The run stops as on the tray menu's exit; the process then ends by the
// signal, as any program a signal ends, so that no script takes it for a success.
TEST_F(ProgramProcessTest, SigintAndSigtermEndTheRunAsTheTrayMenusExitThenTheProcessByTheSignal) {
  // ready is the line the child prints once it reaches the stage, and the signal is sent only
  // after it is read. exit_line is null in the folder-stage case, so only the signal line and the
  // last line are checked there.
  const struct {
    const char* road;
    std::vector<std::string> args;
    const char* ready;
    int signal_number;
    const char* exit_line;  // what the manager's exit logs in that stage
  } cases[] = {
      {"wait", {}, "ready", SIGINT, nullptr},  // at the folder stage, waiting for the player
      {"download_wait", {"/S"}, "downloading", SIGTERM, "[WrenlyManager::OnUserExit()]quit while download"},
      {"download_wait", {"/S"}, "downloading", SIGINT, "[WrenlyManager::OnUserExit()]quit while download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.road << " " << c.signal_number);
    // Each case gets its own copy in a folder named after the road and signal, for example
    // "download_wait-15". Its logs stay apart, and copy_file never meets an existing target.
    const std::string program = Install(fs::path(kToolsDir) / "downloader_with_test_stages",
                                        std::string(c.road) + "-" + std::to_string(c.signal_number));
    // The path is relative to the temporary folder, as Install's own LogConfig.ini is. The
    // folder's name is the last part of the program's parent path.
    temp_.WriteFile(fs::path(program).parent_path().filename().string() + "/LogConfig.ini",
                    "[Default]\nWriteToLogFile=ETVDWC\n");
    Child child = Start(program, c.args, Env("ORBWELD_TEST_ROAD=" + std::string(c.road)));
    ASSERT_EQ(ReadLine(child.out), c.ready);
    kill(child.pid, c.signal_number);
    ReadAll(child.out);
    ReadAll(child.err);
    // 1000 + signal means Wait saw the child ended by the signal itself, not by an exit status.
    EXPECT_EQ(Wait(child.pid), 1000 + c.signal_number) << "a signal is no cancellation by the player";
    const std::vector<std::string> log = LogLines(fs::path(program).parent_path().string());
    EXPECT_EQ(CountContaining(log, "[WrenlyManager::OnExitRequest]signal:" + std::to_string(c.signal_number)), 1);
    if (c.exit_line != nullptr) {
      EXPECT_EQ(CountContaining(log, c.exit_line), 1);
    }
    ASSERT_FALSE(log.empty());
    // The last log line is expected to read, for example, "[Main]End, exit code:0, ended by
    // SIGTERM (15)".
    const std::string name = c.signal_number == SIGINT ? "SIGINT" : "SIGTERM";
    const std::string last = "[Main]End, exit code:0, ended by " + name + " (" + std::to_string(c.signal_number) + ")";
    EXPECT_NE(log.back().find(last), std::string::npos) << log.back();
  }
}

// Skins and language files come from "res" beside the program in debug mode
// when that folder exists, else from "res.zip"; the language is resolved once
// and the main window receives the same answer.
TEST_F(ProgramProcessTest, TheLanguageFileComesFromTheSkinLocationOfTheRun) {
  const auto language_xml = [](const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Language><Text id=\"TIPS_DOWNLOADING\" value=\"" + text +
           "\"/></Language>\n";
  };
  temp_.WriteFile("zip/language/fr_FR.xml", language_xml("fr from zip"));
  temp_.WriteFile("zip/language/en_US.xml", language_xml("en from zip"));
  const std::string zip = temp_.Path("res.zip");
  // Packs the zip folder's contents into res.zip with CMake's tar in zip format. The paths are in
  // single quotes so blanks in them survive the shell, and the command's output is discarded.
  ASSERT_EQ(std::system(("cd '" + temp_.Path("zip") + "' && '" ORBWELD_CMAKE_COMMAND "' -E tar cf '" + zip +
                         "' --format=zip . >/dev/null 2>&1")
                            .c_str()),
            0);
  // LC_ALL and LC_MESSAGES are set empty so that LANG decides the language. fr_CA resolves to
  // fr_FR, and it reads from res only with debug.ini and a res folder present. de_AT resolves to
  // de_DE, which has no file, so the text falls back to en_US. The C locale gives en_US.
  const struct {
    const char* name;
    bool debug_ini;
    bool res_folder;
    const char* lang;
    const char* output;
  } cases[] = {
      {"debug-folder", true, true, "fr_CA.UTF-8", "language:fr_FR text:fr from folder"},
      {"debug-no-folder", true, false, "fr_CA.UTF-8", "language:fr_FR text:fr from zip"},
      {"release", false, true, "fr_CA.UTF-8", "language:fr_FR text:fr from zip"},
      {"resolved-file-missing", false, false, "de_AT.UTF-8", "language:de_DE text:en from zip"},
      {"no-user-language", false, false, "C", "language:en_US text:en from zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Install(fs::path(kToolsDir) / "downloader_with_test_stages", c.name);
    const fs::path folder = fs::path(program).parent_path();
    fs::copy_file(zip, folder / "res.zip");
    if (c.debug_ini) temp_.WriteFile(std::string(c.name) + "/debug.ini", "");
    if (c.res_folder) temp_.WriteFile(std::string(c.name) + "/res/language/fr_FR.xml", language_xml("fr from folder"));
    std::vector<std::string> env = Env("ORBWELD_TEST_ROAD=language");
    // The settings are appended after the fixture's, and each is applied with putenv in order.
    env.insert(env.end(), {"LC_ALL=", "LC_MESSAGES=", "LANG=" + std::string(c.lang)});
    Child child = Start(program, {"/S"}, env);
    const std::string out = ReadAll(child.out);
    ReadAll(child.err);
    EXPECT_EQ(Wait(child.pid), 0);
    EXPECT_EQ(out, std::string(c.output) + "\n");
  }
}

// The start-up lines show the arguments as the run takes them: a folder in
// UTF-8 as it stands in every locale, other bytes read in the locale's.
TEST_F(ProgramProcessTest, UnderTheCLocaleTheStartLinesShowTheArgumentsAsTaken) {
  // The folder name is UTF-8 bytes. Under LC_ALL=C it must still reach the log unchanged.
  const std::string folder = temp_.Path("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
  Child child = Start(program_, {"/S", "/D=" + folder, "x\xE9"}, Env("LC_ALL=C"));
  ReadAll(child.out);
  ReadAll(child.err);
  Wait(child.pid);
  const std::vector<std::string> log = LogLines(fs::path(program_).parent_path().string());
  // The lone byte 0xE9 in the last argument becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
  const std::string replaced = "x\xEF\xBF\xBD";  // U+FFFD: 0xE9 is no character of the C locale
  EXPECT_EQ(CountContaining(log, "[MainLog][T][Main]Begin, cmd:/S /D=" + folder + " " + replaced), 1);
  EXPECT_EQ(CountContaining(log, "[MainLog][T][Main]      /D=" + folder), 1);
  EXPECT_EQ(CountContaining(log, "[MainLog][T][Main]      " + replaced), 1);
}

TEST_F(ProgramProcessTest, ASilentRunPassesTheFolderStageOnlyWithAGoodFolder) {
  // A plain file named "taken" makes that path unusable as a folder.
  temp_.WriteFile("taken", "a file");
  const std::string unicode_folder = temp_.Path("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
  const struct {
    std::string folder;
    // 7200201 is 0x6DDE39, so a rejected folder gives status 201 (0xC9), and an accepted one runs
    // on to status 2. Rejected cases are a relative path, an existing file and a name holding '?'.
    int status;  // 7200002: the download stage finds no engine module beside this copy of the program
    bool created;
  } cases[] = {
      {temp_.Path("games"), 7200002 & 0xFF, true},
      {unicode_folder, 7200002 & 0xFF, true},  // byte for byte, also without a locale
      {"relative/games", 7200201 & 0xFF, false},
      {temp_.Path("taken"), 7200201 & 0xFF, false},
      {temp_.Path("bad?name"), 7200201 & 0xFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Child child = Start(program_, {"/S", "/D=" + c.folder}, Env("LC_ALL=C"));
    ReadAll(child.out);
    ReadAll(child.err);
    EXPECT_EQ(Wait(child.pid), c.status);
    // The folder exists after the run exactly when the folder stage accepted it.
    EXPECT_EQ(fs::is_directory(c.folder), c.created);
  }
  // Bytes that are not UTF-8 are read in the C locale, which loses the
  // character; the run says so and creates nothing.
  const std::string program = Install(fs::path(program_), "lost-character");
  Child child = Start(program, {"/S", "/D=" + temp_.Path("caf\xE9")}, Env("LC_ALL=C"));
  ReadAll(child.out);
  ReadAll(child.err);
  EXPECT_EQ(Wait(child.pid), 7200201 & 0xFF);
  EXPECT_FALSE(fs::exists(temp_.Path("caf\xE9")));
  const std::vector<std::string> log = LogLines(fs::path(program).parent_path().string());
  // At least once, since the message may be logged more than once while the run sets its exit code
  // only once.
  EXPECT_GE(CountContaining(log, "the path holds a replaced character"), 1);
  EXPECT_EQ(CountContaining(log, "[WrenlyManager]SetExitCode(7200201)"), 1);
}

}  // namespace
