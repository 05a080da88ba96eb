#include "engine/server_health.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using engine::ServerHealth;
using engine::SteadyClock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Verdict = ServerHealth::Verdict;

constexpr size_t kFirst = 0;
constexpr size_t kSecond = 1;

TEST(ServerOf, SchemeHostAndPortOfAnAddress) {
  const struct {
    const char* url;
    const char* server;
  } cases[] = {
      {"HTTP://Files.Example.COM/game/a.dat?x=1", "http://files.example.com:80"},
      {"https://files.example.com/a", "https://files.example.com:443"},
      {"https://files.example.com:8443/a", "https://files.example.com:8443"},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"http://[::1]:81/x", "http://[::1]:81"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::ServerOf(c.url), c.server) << c.url;
}

// Tries 1, 2, 4, 8, 15 and 30 s apart, the last one on the end of the
// window, which a failing try after it ends.
TEST(ServerHealth, TriesWithGrowingDelaysUntilTheWindowFromTheLastAnswerHasPassed) {
  ServerHealth health(seconds(60));
  const size_t server = health.Find("http://host/a");
  EXPECT_EQ(health.Find("http://HOST:80/b"), server);
  const SteadyClock::time_point t0 = SteadyClock::now();
  health.Contacted(server, t0 - seconds(100));
  health.Answered(server, kFirst, t0, t0);
  EXPECT_FALSE(health.InTrouble(server));

  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "refused", false, t0), Verdict::kWait);
  EXPECT_TRUE(health.InTrouble(server));
  const int expected_tries_at[] = {1, 3, 7, 15, 30, 60};
  for (int at : expected_tries_at) {
    ASSERT_EQ(health.NextTry(server), t0 + seconds(at)) << at;
    EXPECT_FALSE(health.MayStart(server, kSecond, t0 + seconds(at) - milliseconds(1)));
    ASSERT_TRUE(health.MayStart(server, kSecond, t0 + seconds(at)));
    EXPECT_FALSE(health.MayStart(server, kFirst, t0 + seconds(at))) << "a second try at once";
    ASSERT_TRUE(health.EndTry(server, kSecond));
    const Verdict verdict = health.Failed(server, engine::kErrorHttpStatus, "503", true, t0 + seconds(at));
    EXPECT_EQ(verdict, at == 60 ? Verdict::kGiveUp : Verdict::kWait) << at;
  }
  // The code of the failure that began it, and both reasons.
  EXPECT_EQ(health.FirstError(server), engine::kErrorTransfer);
  const std::string reason = health.GiveUpReason(server, t0 + seconds(60));
  EXPECT_NE(reason.find("http://host:80 did not answer for 60 s (6 tries): first refused; last 503"), std::string::npos)
      << reason;
}

TEST(ServerHealth, AnAnswerEndsTheTroubleAndMovesTheWindow) {
  ServerHealth health(seconds(10));
  const size_t server = health.Find("http://host/");
  const SteadyClock::time_point t0 = SteadyClock::now();
  health.Contacted(server, t0);
  health.Failed(server, engine::kErrorTransfer, "refused", false, t0 + seconds(1));
  // Transfers under way when it went fail too: they change nothing.
  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "reset", false, t0 + seconds(8)), Verdict::kWait);
  EXPECT_EQ(health.NextTry(server), t0 + seconds(2));
  ASSERT_TRUE(health.MayStart(server, kFirst, t0 + seconds(2)));
  // Bytes of a transfer asked before the trouble began move the window but
  // do not end it: they do not show that the server takes requests again.
  health.Answered(server, kSecond, t0 + milliseconds(8500), t0);
  EXPECT_TRUE(health.InTrouble(server));
  EXPECT_EQ(health.PatienceStart(server), t0 + milliseconds(8500));
  // The try's do.
  health.Answered(server, kFirst, t0 + seconds(9), t0 + seconds(2));
  EXPECT_FALSE(health.InTrouble(server));
  EXPECT_FALSE(health.EndTry(server, kFirst));
  EXPECT_TRUE(health.MayStart(server, kSecond, t0 + seconds(9)));
  // Trouble again: the window runs from the answer, the delays from 1 s.
  health.Failed(server, engine::kErrorTransfer, "refused", false, t0 + seconds(15));
  EXPECT_EQ(health.NextTry(server), t0 + seconds(16));
  ASSERT_TRUE(health.MayStart(server, kFirst, t0 + seconds(16)));
  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "refused", true, t0 + seconds(16)), Verdict::kWait);
  EXPECT_EQ(health.NextTry(server), t0 + seconds(18));
  ASSERT_TRUE(health.MayStart(server, kFirst, t0 + seconds(18)));
  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "refused", true, t0 + seconds(18)), Verdict::kWait);
  EXPECT_EQ(health.NextTry(server), t0 + seconds(19));  // the end of the window
  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "refused", true, t0 + seconds(19)), Verdict::kGiveUp);
}

// A transfer that hung until its time-out outlasted the window: one try
// still comes, at once, before the server is given up.
TEST(ServerHealth, OneTryComesEvenWhenTheWindowHasPassedAndAResumeRestartsIt) {
  ServerHealth health(seconds(60));
  const size_t server = health.Find("https://host/");
  const SteadyClock::time_point t0 = SteadyClock::now();
  health.Contacted(server, t0);
  health.Failed(server, engine::kErrorTransfer, "timed out", false, t0 + seconds(90));
  EXPECT_EQ(health.NextTry(server), t0 + seconds(90));
  EXPECT_EQ(health.Failed(server, engine::kErrorTransfer, "refused", true, t0 + seconds(90)), Verdict::kGiveUp);

  ServerHealth paused(seconds(60));
  const size_t other = paused.Find("https://host/");
  paused.Contacted(other, t0);
  paused.Resumed(t0 + seconds(300));  // the player, not the server, made it wait
  EXPECT_EQ(paused.PatienceStart(other), t0 + seconds(300));
  paused.Failed(other, engine::kErrorTransfer, "refused", false, t0 + seconds(301));
  EXPECT_EQ(paused.NextTry(other), t0 + seconds(302));
}

TEST(ServerHealth, TellsWhetherOthersGotBytesSinceAMoment) {
  ServerHealth health(seconds(60));
  const size_t server = health.Find("http://host/");
  const SteadyClock::time_point t0 = SteadyClock::now();
  EXPECT_FALSE(health.AnsweredOthersSince(server, kFirst, t0 - seconds(1)));
  health.Answered(server, kSecond, t0, t0);
  health.Answered(server, kFirst, t0 + seconds(2), t0 + seconds(2));
  health.Answered(server, kFirst, t0 + seconds(3), t0 + seconds(3));
  // News of older bytes (a transfer that ended counts its last ones): the
  // second's at 1 and the first's at 2.5 change nothing below.
  health.Answered(server, kSecond, t0 + seconds(1), t0 + seconds(1));
  health.Answered(server, kFirst, t0 + milliseconds(2500), t0 + milliseconds(2500));
  const struct {
    size_t who;
    int since;
    bool answered;
  } cases[] = {
      {kFirst, 0, true},    // the second got bytes at 0
      {kFirst, 1, true},    // and at 1
      {kFirst, 2, false},   // only its own bytes since
      {kSecond, 3, true},   // the first's at 3
      {kSecond, 4, false},  // nothing since
      {ServerHealth::kRepositoryRequest, 3, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(health.AnsweredOthersSince(server, c.who, t0 + seconds(c.since)), c.answered)
        << c.who << " since " << c.since;
  }
  const size_t another = health.Find("http://other-host/");
  EXPECT_NE(another, server);
  EXPECT_FALSE(health.AnsweredOthersSince(another, kFirst, t0 - seconds(10)));

  // Older news ends no trouble.
  health.Failed(server, engine::kErrorTransfer, "refused", false, t0 + seconds(4));
  health.Answered(server, kSecond, t0 + milliseconds(2800), t0 + milliseconds(2800));
  EXPECT_TRUE(health.InTrouble(server));
  EXPECT_EQ(health.PatienceStart(server), t0 + seconds(3));
}

}  // namespace
