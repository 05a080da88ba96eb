/*
 * Tests that a name taken with NamedMutex::CreateOwned is held by one process at a time. A forked
 * child tries the same name and returns its Outcome as its exit status, so each check crosses a
 * process boundary. Each test points XDG_RUNTIME_DIR at its own temporary folder. The tests also
 * check that a program exec'd by the holder does not keep the name once the holder lets go, and
 * that an unusable folder gives kFailed rather than kAlreadyExists.
 */
#include "platform/named_mutex.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace {

using Outcome = platform::NamedMutex::Outcome;

// The outcome a freshly started process gets for `name`.
Outcome OutcomeInChildProcess(const std::string& name) {
  const pid_t child = fork();
  if (child == 0) {
    Outcome outcome;
    auto mutex = platform::NamedMutex::CreateOwned(name, &outcome);
    // _exit skips the child's destructors and atexit handlers, so the child does not tear down the
    // copies of the parent's fixture and TempFolder. Any hold the child took ends when the process
    // ends.
    _exit(static_cast<int>(outcome));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // WEXITSTATUS keeps only the low 8 bits, so this round trip works only while every Outcome value
  // lies in 0..255.
  return static_cast<Outcome>(WEXITSTATUS(status));
}

class NamedMutexTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  TempFolder folder_;
};

TEST_F(NamedMutexTest, OneProcessHoldsItUntilItLetsGo) {
  Outcome outcome;
  auto held = platform::NamedMutex::CreateOwned("626A5DEA-test", &outcome);
  ASSERT_EQ(outcome, Outcome::kOwned);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(OutcomeInChildProcess("626A5DEA-test"), Outcome::kAlreadyExists);
  EXPECT_EQ(OutcomeInChildProcess("other-name"), Outcome::kOwned);

  held.reset();
  EXPECT_EQ(OutcomeInChildProcess("626A5DEA-test"), Outcome::kOwned);
}

TEST_F(NamedMutexTest, AProgramStartedByTheHolderDoesNotKeepIt) {
  Outcome outcome;
  auto held = platform::NamedMutex::CreateOwned("inherit-test", &outcome);
  ASSERT_EQ(outcome, Outcome::kOwned);
  // The pipe tells the parent when the shell has really started, having inherited whatever
  // descriptors survive exec, before the holder releases the name.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t started = fork();
  if (started == 0) {
    // Stands for the launcher the downloader starts: it outlives the holder.
    close(ready[0]);
    // Moving the write end to descriptor 3 lets the script write to it with ">&3".
    dup2(ready[1], 3);
    execl("/bin/sh", "sh", "-c", "echo x >&3; sleep 5", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char byte;
  // Blocks until the shell writes, so exec has already happened when the name is released below.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  held.reset();
  // The shell is still sleeping at this point, yet a new process gets the name, so nothing the
  // shell inherited keeps it held.
  EXPECT_EQ(OutcomeInChildProcess("inherit-test"), Outcome::kOwned);
  kill(started, SIGKILL);
  waitpid(started, nullptr, 0);
  close(ready[0]);
}

TEST_F(NamedMutexTest, AnUnusableFolderIsAFailureNotASecondInstance) {
  // This overrides the value SetUp set; TearDown still unsets it.
  setenv("XDG_RUNTIME_DIR", folder_.Path("missing").c_str(), 1);
  Outcome outcome;
  EXPECT_EQ(platform::NamedMutex::CreateOwned("x", &outcome), nullptr);
  EXPECT_EQ(outcome, Outcome::kFailed);
}

}  // namespace
