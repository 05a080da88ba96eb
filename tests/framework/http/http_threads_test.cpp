// Which thread does what: callables stay on the submitting thread, the
// runner refuses submissions from other threads (where thread checks are
// built in), and the one any-thread submission works from anywhere,
// including the crash hand-off's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/crash/crash_report_handoff.h"
#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/http/http_worker.h"
#include "framework/support/loopback_http_server.h"
#include "framework/threading/thread_checker.h"
#include "platform/process_ids.h"

namespace {

using korlan_vexa::http_worker;
namespace http_util = korlan_vexa::http_util;
using http_test::PumpUntil;
using http_test::QuickOptions;

// Records the thread its last copy is destroyed on.
class DestroyedOn {
 public:
  explicit DestroyedOn(std::atomic<int>& thread_id) : thread_id_(thread_id) {}
  ~DestroyedOn() { thread_id_ = platform::CurrentThreadId(); }

 private:
  std::atomic<int>& thread_id_;
};

http_util::http_callback WatchedCallable(std::atomic<int>& destroyed_on) {
  auto watched = std::make_shared<DestroyedOn>(destroyed_on);
  return [watched](const http_util::http_res&) {};
}

// Waits on this thread, without a message loop, for what another thread does.
bool WaitFor(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class HttpThreadsTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server_;
};

TEST_F(HttpThreadsTest, CallablesAbandonedByAStopAreDestroyedOnTheSubmittingThread) {
  http_worker runner;  // default bounds: only the stop ends the silent transfer
  ASSERT_TRUE(runner.Start());
  std::atomic<int> running_destroyed_on{0}, queued_destroyed_on{0};
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/silent"), "{}", WatchedCallable(running_destroyed_on))),
            0);
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{}", WatchedCallable(queued_destroyed_on))),
            0);
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestCount() == 1; }));
  ASSERT_TRUE(runner.Stop());
  EXPECT_EQ(running_destroyed_on, platform::CurrentThreadId());
  EXPECT_EQ(queued_destroyed_on, platform::CurrentThreadId());
}

TEST_F(HttpThreadsTest, TheAnyThreadSubmissionWorksFromAnotherThreadWithoutACompletion) {
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  std::vector<int32_t> ids;
  std::atomic<int> refused_destroyed_on{0};
  std::thread([&] {
    ids.push_back(runner.PostFromAnyThread(http_util::MakeDetachedPostJson(server_.Url("/echo"), R"({"a":1})")));
    // A request with a completion would need the submitting thread's loop.
    ids.push_back(runner.PostFromAnyThread(
        http_util::make_post_json(server_.Url("/echo"), "{}", WatchedCallable(refused_destroyed_on))));
    ids.push_back(runner.PostFromAnyThread(http_util::MakeDetachedPostJson(server_.Url("/echo"), "")));
  }).join();
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0, 0}));
  ASSERT_TRUE(WaitFor([&] { return server_.RequestCount() == 1; }));
  EXPECT_EQ(server_.Requests()[0].body, R"({"a":1})");
  EXPECT_EQ(server_.Requests()[0].content_type, "application/json");

  // Ids are shared with the runner's own submissions.
  http_test::Completion completion;
  EXPECT_EQ(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{}", http_test::Record(completion))), 2);
  ASSERT_TRUE(PumpUntil([&] { return completion.called; }));

  ASSERT_TRUE(runner.Stop());
  int32_t after_stop = -1;
  std::thread([&] {
    after_stop = runner.PostFromAnyThread(http_util::MakeDetachedPostJson(server_.Url("/echo"), "{}"));
  }).join();
  EXPECT_EQ(after_stop, 0);
}

TEST_F(HttpThreadsTest, TheCrashReportLeavesFromTheHandOffThread) {
  http_worker::Instance();  // the UI thread starts the process's runner
  ASSERT_TRUE(framework::StartCrashReportHandoff());
  std::atomic<int> callback_thread{0};
  std::atomic<int32_t> id{-1};
  const std::string url = server_.Url("/echo");
  struct ResetCallback {
    ~ResetCallback() { framework::SetCrashHandoffCallback(nullptr); }
  } reset_callback;
  framework::SetCrashHandoffCallback([&, url](const std::string& text) {
    callback_thread = platform::CurrentThreadId();
    id = http_util::PostJsonFromAnyThread(url, R"({"crash_info":")" + text + "\"}", 4096);
  });
  framework::DeliverCrashReport("00007F0012345678", 0);
  // The id is stored last: after that the callback touches nothing here.
  ASSERT_TRUE(WaitFor([&] { return id != -1 && server_.RequestCount() == 1; }));
  EXPECT_NE(callback_thread, platform::CurrentThreadId());
  EXPECT_GT(id, 0);
  EXPECT_EQ(server_.Requests()[0].body, R"({"crash_info":"00007F0012345678"})");
}

class ThreadCheckDeathTest : public HttpThreadsTest {
 protected:
  void SetUp() override {
    if (!framework::kThreadChecksEnabled) GTEST_SKIP() << "thread checks are not built into this configuration";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ThreadCheckDeathTest, ASubmissionFromAnotherThreadFailsLoudly) {
  const std::string url = server_.Url("/echo");
  EXPECT_DEATH(
      {
        http_worker runner(QuickOptions());
        runner.Start();
        std::thread([&] {
          runner.Post(http_util::make_post_json(url, "{}", [](const http_util::http_res&) {}));
        }).join();
      },
      "thread check failed.*submitted only on the thread that started the runner");
}

}  // namespace
