#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kToolsDir = ORBWELD_TEST_TOOLS_DIR;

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
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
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
    env_ = {"ORBWELD_STATE_DIR=" + temp_.Path("state"), "XDG_RUNTIME_DIR=" + temp_.path(), "DISPLAY=",
            "WAYLAND_DISPLAY="};
  }

  std::string Install(const fs::path& binary, const std::string& folder) {
    fs::create_directories(temp_.Path(folder));
    const fs::path target = fs::path(temp_.Path(folder)) / binary.filename();
    fs::copy_file(binary, target);
    std::ofstream(fs::path(temp_.Path(folder)) / "LogConfig.ini")
        << "[Default]\nOutputDebugString=\nWriteToLogFile=ET\n";
    return target.string();
  }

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
  Child first = Start(tool_, {}, Env("ORBWELD_TEST_ROAD=wait"));
  ASSERT_EQ(ReadLine(first.out), "ready");

  Child second = Start(program_, {"/S"}, Env());
  EXPECT_EQ(Wait(second.pid), 0);
  ReadAll(second.out);
  ReadAll(second.err);
  EXPECT_FALSE(fs::exists(fs::path(program_).parent_path() / "Quilldrop.xml"))
      << "the second instance went past the single-instance check";

  kill(first.pid, SIGTERM);
  Wait(first.pid);
  ReadAll(first.out);
  ReadAll(first.err);

  // Once the first is gone, a new start runs as the first instance.
  Child third = Start(program_, {"/S"}, Env());
  EXPECT_EQ(Wait(third.pid), 255);
  ReadAll(third.out);
  ReadAll(third.err);
}

TEST_F(ProgramProcessTest, ADeniedPrivilegeExitsWith255AfterTheMessage) {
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

TEST_F(ProgramProcessTest, TheProgramsOwnStagesNotBuiltYetFailTheRun) {
  Child child = Start(program_, {"/S"}, Env());
  ReadAll(child.out);
  ReadAll(child.err);
  EXPECT_EQ(Wait(child.pid), 255);
}

}  // namespace
