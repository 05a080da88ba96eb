/*
 * Death tests for thread checks: a checker binds to the first thread that checks it, or to one
 * bound explicitly, and a check from any other thread aborts with the failure text and the given
 * reason.
 */
#include "framework/threading/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/bus/comm_center.h"

namespace {

using framework::CheckThread;
using framework::ThreadChecker;

class ThreadCheckerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!framework::kThreadChecksEnabled) GTEST_SKIP() << "thread checks are not built into this configuration";
    // Threads run in these tests, so each death test re-executes the binary rather than forking
    // this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ThreadCheckerDeathTest, ACheckerBindsToItsFirstThread) {
  ThreadChecker checker;
  CheckThread(checker, "first use binds");
  CheckThread(checker, "the same thread passes");
  EXPECT_DEATH(std::thread([&] { CheckThread(checker, "only the first thread"); }).join(),
               "thread check failed.*only the first thread");
  // After Unbind, the next checking thread becomes the owner, so the main thread fails afterwards.
  checker.Unbind();
  std::thread([&] { CheckThread(checker, "an unbound checker binds again"); }).join();
  EXPECT_DEATH(CheckThread(checker, "now the other thread's"), "thread check failed.*now the other thread's");

  ThreadChecker bound;
  std::thread([&] { bound.BindToCurrentThread(); }).join();
  EXPECT_DEATH(CheckThread(bound, "bound elsewhere"), "bound elsewhere");
}

TEST_F(ThreadCheckerDeathTest, TheBusIsUsedOnlyOnTheThreadThatBuiltIt) {
  framework::comm_center::services();  // this thread ran the static initialisers
  EXPECT_DEATH(std::thread([] { framework::comm_center::services(); }).join(),
               "thread check failed.*the bus is used only on the UI thread");
}

}  // namespace
