// Completions tied to their submitter's lifetime: an object that goes while
// its request runs never has its callable called.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/http/http_worker.h"
#include "framework/support/loopback_http_server.h"
#include "framework/threading/lifetime_token.h"

namespace {

using korlan_vexa::http_worker;
namespace http_util = korlan_vexa::http_util;
using http_test::PumpUntil;

// A submitter as services and panels are: its callable captures `this`, and
// reports each answer to a counter that outlives it. `alive_while_pending`
// expires once the request (and so its callable) has been destroyed.
class Submitter {
 public:
  explicit Submitter(int& answers) : answers_(answers) {}

  void Submit(http_worker& runner, const std::string& url, std::weak_ptr<int>& alive_while_pending) {
    auto pending = std::make_shared<int>(0);
    alive_while_pending = pending;
    auto request = http_util::make_post_json(url, "{}", [this, pending](const http_util::http_res& res) {
      last_body_ = res.body;  // touches the object: ASan reports it if the object is gone
      ++answers_;
    });
    request->BindToOwner(lifetime_);
    ASSERT_GT(runner.Post(std::move(request)), 0);
  }

  void Revoke() { lifetime_.Revoke(); }
  const std::string& last_body() const { return last_body_; }

 private:
  int& answers_;
  std::string last_body_;
  framework::LifetimeToken lifetime_;
};

class HttpLifetimeTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server_;
};

TEST_F(HttpLifetimeTest, ASubmitterThatGoesWhileItsRequestRunsIsNotCalledBack) {
  http_worker runner(http_test::QuickOptions());
  ASSERT_TRUE(runner.Start());
  int gone_answers = 0, revoked_answers = 0, kept_answers = 0;
  std::weak_ptr<int> gone_pending, revoked_pending, kept_pending;
  auto gone = std::make_unique<Submitter>(gone_answers);
  Submitter revoked(revoked_answers), kept(kept_answers);
  gone->Submit(runner, server_.Url("/gated"), gone_pending);
  revoked.Submit(runner, server_.Url("/gated"), revoked_pending);
  kept.Submit(runner, server_.Url("/gated"), kept_pending);
  // The first request is on the wire when its submitter goes.
  ASSERT_TRUE(PumpUntil([&] { return server_.RequestCount() >= 1; }));
  gone.reset();
  revoked.Revoke();
  server_.OpenGate();

  ASSERT_TRUE(PumpUntil([&] { return gone_pending.expired() && revoked_pending.expired() && kept_answers == 1; }));
  EXPECT_EQ(gone_answers, 0);
  EXPECT_EQ(revoked_answers, 0);
  EXPECT_EQ(kept.last_body(), "gated");
  EXPECT_TRUE(kept_pending.expired());
  EXPECT_EQ(server_.RequestCount(), 3u);  // the transfers themselves all ran
}

TEST_F(HttpLifetimeTest, FrontFunctionsTakeTheOwnerToo) {
  int answers = 0;
  auto owner = std::make_unique<framework::LifetimeToken>();
  auto count = [&answers](const http_util::http_res&) { ++answers; };
  ASSERT_GT(http_util::post_json(server_.Url("/gated"), "{}", 100, count, *owner), 0);
  ASSERT_GT(http_util::download(server_.Url("/gated"), "/dev/null", 100, count, *owner), 0);
  EXPECT_EQ(http_util::download("", "/dev/null", 100, count, *owner), -1);
  framework::LifetimeToken kept;
  bool kept_called = false;
  ASSERT_GT(http_util::post_json(
                server_.Url("/echo"), "{}", 100, [&](const http_util::http_res&) { kept_called = true; }, kept),
            0);
  owner.reset();
  server_.OpenGate();
  // The process's runner completes in order: the kept request comes after
  // the two dropped ones.
  ASSERT_TRUE(PumpUntil([&] { return kept_called; }));
  EXPECT_EQ(answers, 0);
}

}  // namespace
