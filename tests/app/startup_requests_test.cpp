#include "app/startup_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/services/cfg_mgr.h"
#include "app/services/services_fixture.h"
#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/support/loopback_http_server.h"
#include "kit/window/first_frame_signal.h"

using namespace app;

namespace {

namespace http_util = korlan_vexa::http_util;

constexpr char kGoodAnswer[] =
    R"({"result":{"error_code":0},"version_info":{"game_id":"77","branch_id":"5","version_id":"v9",)"
    R"("cos_repo_files":"[{\"repository_size\":100,\"repository_uncompress_size\":300}]",)"
    R"("key_file_info":"[{\"path\":\"game-launcher\"}]"}})";

class StartupRequestsTest : public testing::Test, protected ServicesFixture {
 protected:
  // The first frame comes once per process: each case starts before it.
  void SetUp() override { kit::ResetFirstFrameForTests(); }
  // A failed case must not leave the process's runner holding for the tests after it.
  void TearDown() override {
    http_util::ReleaseHeldRequests();
    kit::ResetFirstFrameForTests();
  }

  // Long enough for a request that went out to have arrived.
  static void LetRequestsArrive() {
    http_test::PumpPostedWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    http_test::PumpPostedWork();
  }

  int32_t Post(const char* path, bool& answered) {
    return http_util::post_json(server_.Url(path), "{}", 1024,
                                [&answered](const http_util::http_res&) { answered = true; });
  }

  LoopbackHttpServer server_;
};

// A silent run sends at once.
TEST_F(StartupRequestsTest, ASilentRunSendsAtOnce) {
  StartupRequestGate gate;
  gate.Begin(false);
  bool answered = false;
  ASSERT_GT(Post("/echo", answered), 0);
  EXPECT_TRUE(http_test::PumpUntil([&] { return answered; }));
}

// A windowed run holds its requests until the window's first frame is on the
// display, or at most its limit when no frame comes.
TEST_F(StartupRequestsTest, AWindowedRunWhoseWindowNeverShowsSendsAtItsLimit) {
  StartupRequestGate gate;
  gate.Begin(true, 300);
  bool answered = false;
  ASSERT_GT(Post("/echo", answered), 0);
  LetRequestsArrive();
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(http_test::PumpUntil([&] { return answered; })) << "the limit passed";
  EXPECT_EQ(server_.RequestCount(), 1u);
}

// The repository request keeps its waiter (the download stage) waiting across
// the hold, until the first frame.
TEST_F(StartupRequestsTest, AWindowedRunSendsAtTheFirstFrame) {
  StartupRequestGate gate;
  gate.Begin(true, 60000);
  server_.Serve("repository", kGoodAnswer);
  manager_->repo_uri_ = server_.Url("/served/repository");
  manager_->key_file_name_.clear();
  CCfgMgr cfg(manager_);
  cfg.Start();
  framework::LifetimeToken owner;
  std::optional<std::string> key_file_when_settled;
  cfg.WhenRequestsSettled([&] { key_file_when_settled = manager_->key_file_name_; }, owner);
  LetRequestsArrive();
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(cfg.HasOutstandingRequests());
  EXPECT_FALSE(key_file_when_settled.has_value());

  kit::FirstFrameShown();
  EXPECT_FALSE(gate.holding());
  ASSERT_TRUE(http_test::PumpUntil([&] { return key_file_when_settled.has_value(); }));
  EXPECT_EQ(*key_file_when_settled, "game-launcher");
  EXPECT_EQ(server_.RequestCount(), 1u);
}

}  // namespace
