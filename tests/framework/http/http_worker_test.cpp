// The runner: submission, the worker, delivery on the submitting thread and
// stopping, against a server on 127.0.0.1.

#include "framework/http/http_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/log/log_tool_runner.h"
#include "framework/support/loopback_http_server.h"
#include "platform/message_queue.h"
#include "platform/process_ids.h"


namespace {

using korlan_vexa::http_req;
using korlan_vexa::http_worker;
using korlan_vexa::http_worker_options;
namespace http_util = korlan_vexa::http_util;

using http_test::Completion;
using http_test::PumpPostedWork;
using http_test::PumpUntil;
using http_test::QuickOptions;
using http_test::Record;

class HttpWorkerTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server_;
};

// Post hands out ids 1, 2 and 3 in submission order. PumpUntil runs this thread's loop, which is
// where the completions are delivered, so each recorded thread must be this one.
TEST_F(HttpWorkerTest, IdsStartAtOneAndCompletionsRunOnTheSubmittingThread) {
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  Completion completions[3];
  std::vector<int32_t> order;
  for (int i = 0; i < 3; ++i) {
    // i is captured by value so each completion fills its own slot; completions and order are
    // captured by reference and outlive the pumping.
    auto on_done = [&, i](const http_util::http_res& res) {
      Record(completions[i])(res);
      order.push_back(res.request_id);
    };
    EXPECT_EQ(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{\"n\":" + std::to_string(i) + "}", on_done)),
              i + 1);
  }
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
  for (int i = 0; i < 3; ++i) {
    const http_util::http_res& res = completions[i].res;
    EXPECT_EQ(completions[i].thread_id, platform::CurrentThreadId());
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(res.http_code, 200);
    EXPECT_EQ(res.body, "echo:{\"n\":" + std::to_string(i) + "}");
    EXPECT_TRUE(res.done);
    EXPECT_GE(res.end_tick - res.start_tick, 0u);
    EXPECT_NE(res.end_tick, 0u);
  }
  EXPECT_TRUE(runner.Stop());
}

TEST_F(HttpWorkerTest, CompletionRunsInsideANestedLoop) {
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  constexpr platform::MessageId kOpenModal = platform::kUserMessage + 5;
  int modal_depth = 0;
  int depth_at_completion = -1;
  Completion completion;
  auto on_done = [&](const http_util::http_res& res) {
    depth_at_completion = modal_depth;
    Record(completion)(res);
  };
  // "/dev/null" takes the ten downloaded bytes, so only the delivery matters here.
  ASSERT_GT(runner.Post(http_util::make_download(server_.Url("/bytes/10"), "/dev/null", on_done)), 0);
  // The modal loop opens before the answer can be back.
  platform::PostThreadMessage(platform::CurrentThreadId(), kOpenModal, 0, 0);
  bool modal_done = false;
  // The hook runs as messages are retrieved. When the marker is removed it opens a nested loop and
  // keeps it open until the completion has come, so the completion is delivered at depth 1.
  int hook = platform::AddGetMessageHook([&](platform::Message& message, bool removed) {
    if (!removed || message.message != kOpenModal) return;
    ++modal_depth;
    PumpUntil([&] { return completion.called; });
    --modal_depth;
    modal_done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return modal_done; }));
  platform::RemoveGetMessageHook(hook);
  EXPECT_EQ(depth_at_completion, 1);
  EXPECT_EQ(completion.thread_id, platform::CurrentThreadId());
  EXPECT_EQ(completion.res.error, 0);
}

TEST_F(HttpWorkerTest, TransferFailuresReachTheCallable) {
  RefusingPort refusing;
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  Completion missing, refused, silent;
  // The runner passes every outcome on: a 404 arrives with error 0, a refused connection with a
  // negative curl code, and a silent peer with kHttpTimedOut once the quick limits run out.
  ASSERT_GT(runner.Post(http_util::make_download(server_.Url("/missing"), "/dev/null", Record(missing))), 0);
  ASSERT_GT(runner.Post(http_util::make_post_json(refusing.Url("/x"), "{}", Record(refused))), 0);
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/silent"), "{}", Record(silent))), 0);
  ASSERT_TRUE(PumpUntil([&] { return missing.called && refused.called && silent.called; }));
  EXPECT_EQ(missing.res.error, 0);
  EXPECT_EQ(missing.res.http_code, 404);
  EXPECT_EQ(refused.res.error, http_util::kHttpTransferFailed);
  EXPECT_LT(refused.res.curl_code, 0);
  EXPECT_EQ(silent.res.error, http_util::kHttpTimedOut);
  EXPECT_EQ(silent.res.curl_code, 28);
}

TEST_F(HttpWorkerTest, RefusedRequestsAreDestroyedWithoutTheirCallable) {
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  std::weak_ptr<int> watch;
  bool called = false;
  const std::string url = server_.Url("/echo");
  std::vector<std::unique_ptr<http_req>> refused;
  {
    // The token lives only inside this block, so afterwards the copies held by the callables are
    // its only owners, and watch expires once those callables are destroyed.
    auto token = std::make_shared<int>(0);
    watch = token;
    auto on_done = [&called, token](const http_util::http_res&) { called = true; };
    refused.push_back(http_util::make_post_json("", "{}", on_done));
    refused.push_back(http_util::make_post_json(url, "", on_done));
    refused.push_back(http_util::make_download(url, "/nonexistent-folder/file", on_done));
    refused.push_back(nullptr);
  }
  // Every request the builders failed, and the null one, is refused with id 0, and its callable is
  // destroyed during Post without being called.
  for (auto& request : refused) EXPECT_EQ(runner.Post(std::move(request)), 0);
  EXPECT_TRUE(watch.expired());
  // An accepted request after them still gets the first id.
  Completion accepted;
  // Refused requests use up no id, so the first accepted request still gets 1.
  EXPECT_EQ(runner.Post(http_util::make_post_json(url, "{}", Record(accepted))), 1);
  ASSERT_TRUE(PumpUntil([&] { return accepted.called; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(HttpWorkerTest, AThrowingCallableIsContainedAndItsRequestDestroyed) {
  http_worker runner(QuickOptions());
  ASSERT_TRUE(runner.Start());
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{}",
                                                  [token](const http_util::http_res&) {
                                                    throw std::runtime_error("callable failed");
                                                  })),
            0);
  // After this reset the throwing callable holds the only owner, so watch shows when the request
  // and its callable are destroyed.
  token.reset();
  Completion after;
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{}", Record(after))), 0);
  // The second request is completed, which shows that the runner kept working after the callable
  // threw.
  ASSERT_TRUE(PumpUntil([&] { return after.called; }));
  EXPECT_TRUE(watch.expired());
}

TEST_F(HttpWorkerTest, StopAbortsTheRunningTransferAndRefusesLaterWork) {
  // Default bounds: only the stop can end this transfer in time.
  http_worker runner;
  ASSERT_TRUE(runner.Start());
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool called = false;
  ASSERT_GT(runner.Post(http_util::make_post_json(server_.Url("/silent"), "{}",
                                                  [&called, token](const http_util::http_res&) { called = true; })),
            0);
  token.reset();
  // The test waits until the server holds the request, so Stop aborts a transfer that is already
  // running rather than one still queued.
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestCount() == 1; }));

  EXPECT_TRUE(runner.Stop());
  // Stop destroyed the aborted request and its callable before returning, without calling it.
  EXPECT_TRUE(watch.expired());
  Completion later;
  EXPECT_EQ(runner.Post(http_util::make_post_json(server_.Url("/echo"), "{}", Record(later))), 0);
  // Work already posted is drained here, so a late delivery to either callable would show up in
  // the two checks that follow.
  PumpPostedWork();
  EXPECT_FALSE(called);
  EXPECT_FALSE(later.called);
}

TEST_F(HttpWorkerTest, AWorkerThatStartsLateIsGivenUpAndEndsByItself) {
  http_worker_options options = QuickOptions();
  options.start_wait_ms = 10;
  // The worker sleeps 300 ms before it signals, far past the 10 ms wait, so Start gives up and
  // returns false.
  options.before_start_signal = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  auto runner = std::make_unique<http_worker>(options);
  EXPECT_FALSE(runner->Start());
  Completion refused;
  EXPECT_EQ(runner->Post(http_util::make_post_json(server_.Url("/echo"), "{}", Record(refused))), 0);
  // The late worker reports into state that outlives the runner, then ends.
  EXPECT_TRUE(runner->Stop());
  // The runner is destroyed while the worker may still be asleep; nothing reaching the server
  // afterwards shows that the worker sent nothing.
  runner.reset();
  PumpPostedWork();
  EXPECT_FALSE(refused.called);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// The front functions go through the process's runner.
TEST_F(HttpWorkerTest, FrontFunctionsSubmitToTheProcessRunner) {
  Completion posted, downloaded;
  // The third argument is the answer limit, and 100 bytes is more than either answer here.
  EXPECT_GT(http_util::post_json(server_.Url("/echo"), "{}", 100, Record(posted)), 0);
  EXPECT_GT(http_util::download(server_.Url("/bytes/3"), "/dev/null", 100, Record(downloaded)), 0);
  // A download with an empty URL returns -1, while the post with an empty body below returns 0:
  // the two front functions report refusal differently.
  EXPECT_EQ(http_util::download("", "/dev/null", 100, Record(downloaded)), -1);
  EXPECT_EQ(http_util::post_json(server_.Url("/echo"), "", 100, Record(posted)), 0);
  ASSERT_TRUE(PumpUntil([&] { return posted.called && downloaded.called; }));
  EXPECT_EQ(posted.res.body, "echo:{}");
  EXPECT_EQ(downloaded.res.http_code, 200);
  EXPECT_TRUE(downloaded.res.body.empty());
  // The download was submitted right after the post, so the consecutive ids show that both went
  // through the same runner.
  EXPECT_EQ(downloaded.res.request_id, posted.res.request_id + 1);
}

}  // namespace

namespace {

// Runs a program and waits for it, at most `limit_ms`; its wait status, or -1
// when it had to be killed.
int RunBounded(const std::string& program, const std::vector<std::string>& args, int limit_ms) {
  // execv needs a null-terminated array of char pointers, with the program itself as the first
  // entry. The strings belong to the caller and outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    execv(program.c_str(), argv.data());
    // _exit is reached only if execv failed; it ends the child without running the parent's exit
    // handlers or flushing its copied output buffers.
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  int status = 0;
  // The child is polled every 5 ms without blocking. Past the limit it is killed and then reaped
  // with a blocking wait, so no zombie is left behind.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

// The front functions give their requests the caller's answer limit.
TEST_F(HttpWorkerTest, FrontFunctionsHoldAnswersToTheirLimit) {
  Completion within, beyond, downloaded;
  // "echo:{}" is seven bytes: a limit of 7 lets it through, 6 does not, and the three-byte
  // download fails a limit of 2.
  EXPECT_GT(http_util::post_json(server_.Url("/echo"), "{}", 7, Record(within)), 0);  // "echo:{}"
  EXPECT_GT(http_util::post_json(server_.Url("/echo"), "{}", 6, Record(beyond)), 0);
  EXPECT_GT(http_util::download(server_.Url("/bytes/3"), "/dev/null", 2, Record(downloaded)), 0);
  ASSERT_TRUE(PumpUntil([&] { return within.called && beyond.called && downloaded.called; }));
  EXPECT_EQ(within.res.body, "echo:{}");
  EXPECT_EQ(beyond.res.curl_code, -CURLE_FILESIZE_EXCEEDED);
  EXPECT_EQ(beyond.res.body, "");
  EXPECT_EQ(downloaded.res.curl_code, -CURLE_FILESIZE_EXCEEDED);
}

// An answer without end, in a process of its own: the request fails at its
// limit, its memory stays near the limit whatever the server sends, and the
// log names the limit.
TEST_F(HttpWorkerTest, AnEndlessAnswerEndsAtTheLimitInBoundedMemoryAndIsLogged) {
  const log_test::TempFolder folder;
  const log_test::fs::path probe = folder.path() / "http_answer_limit_probe";
  // The probe is copied into a temporary folder that also holds its LogConfig.ini, and its debug
  // output is captured to check the log line.
  log_test::fs::copy_file(log_test::fs::path(ORBWELD_TEST_TOOLS_DIR) / "http_answer_limit_probe", probe);
  log_test::WriteTextFile(folder.path() / "LogConfig.ini", "[Default]\nOutputDebugString=E\n");
  // The second argument is the answer limit: 1048576 bytes, which is 1 MiB.
  log_test::ToolProcess process(probe, {server_.Url("/endless"), "1048576"});
  std::istringstream line(process.ReadLine());
  int32_t error = 0, curl_code = 0;
  // body_bytes starts at 1, so a line that never supplies it cannot pass the check for 0.
  size_t body_bytes = 1;
  long peak_kib = 0;
  line >> error >> curl_code >> body_bytes >> peak_kib;
  // The probe must exit with status 0 before its reported values are checked.
  ASSERT_EQ(process.Wait(), 0);
  EXPECT_EQ(error, http_util::kHttpTransferFailed);
  EXPECT_EQ(curl_code, -CURLE_FILESIZE_EXCEEDED);
  EXPECT_EQ(body_bytes, 0u);
  // The server would send 256 MiB.
  EXPECT_LT(peak_kib, 128 * 1024);
  EXPECT_NE(process.debug_output().find("its answer passed the limit of 1048576 bytes"), std::string::npos)
      << process.debug_output();
}

TEST_F(HttpWorkerTest, AProcessEndsCleanlyWhileATransferRuns) {
  const std::string probe = std::string(ORBWELD_TEST_TOOLS_DIR) + "/http_exit_probe";
  // A silent peer keeps the transfer running at exit; an answered one leaves
  // its completion undelivered in the queue.
  for (const char* path : {"/silent", "/echo"}) {
    const size_t before = server_.RequestCount();
    // Each run must exit normally within 30 seconds with status 0. Its request must also reach the
    // server, one more than before, so the transfer had really started when the process ended.
    int status = RunBounded(probe, {server_.Url(path)}, 30000);
    ASSERT_TRUE(WIFEXITED(status)) << path << " status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << path;
    EXPECT_EQ(server_.RequestCount(), before + 1) << path;
  }
}

}  // namespace
