/*
 * Checks how fault rules are read, handed out per request and paced, without starting a server.
 * ParseFaultOption reads the comma form "kind,value,count,path" and ParseFaultJson reads an object
 * form; both fill a FaultRule or explain a refusal in `why`. FaultRules::Set installs a whole list
 * and moves the generation. Plan then picks the faults for one request, spending counted rules as
 * it goes; these tests pass true for file paths and false for the repository. ThrottleFor and
 * Throttle cover rate limits: which rule applies to a path, when each piece may be sent, and how
 * large a piece is.
 */
#include "tools/publisher/fault_rules.h"

#include <gtest/gtest.h>

#include "tools/support/publisher_fixture.h"

namespace {

using publisher::FaultKind;
using publisher::FaultRule;
using publisher::FaultRules;

// Omitted value and count read as 0 and an omitted path as "*". The path is everything after the
// third comma, so "a,b.dat" keeps its comma. A path must start with '/'. Drip and throttle need a
// nonzero value, and throttle takes no count. Redirect accepts 307 but not 200 or 400, and status
// refuses 99 and 600. In refused rows only the text matters.
TEST(FaultOption, ReadsKindValueCountAndPathOrSaysWhy) {
  const struct {
    const char* text;
    bool good;
    FaultKind kind;
    uint64_t value;
    uint64_t count;
    const char* path;
  } cases[] = {
      {"status,503", true, FaultKind::kStatus, 503, 0, "*"},
      {"status,500,2", true, FaultKind::kStatus, 500, 2, "*"},
      {"cut,1000,1,/files/game/a,b.dat", true, FaultKind::kCut, 1000, 1, "/files/game/a,b.dat"},
      {"corrupt", true, FaultKind::kCorrupt, 0, 0, "*"},
      {"stall,0,1", true, FaultKind::kStall, 0, 1, "*"},
      {"drip,3000,0,/repository", true, FaultKind::kDrip, 3000, 0, "/repository"},
      {"drip,0", false, FaultKind::kDrip, 0, 0, ""},
      {"drip", false, FaultKind::kDrip, 0, 0, ""},
      {"throttle,65536", true, FaultKind::kThrottle, 65536, 0, "*"},
      {"outage,3000,1,/files/game/data/0001.dat", true, FaultKind::kOutage, 3000, 1, "/files/game/data/0001.dat"},
      {"outage", true, FaultKind::kOutage, 0, 0, "*"},
      {"redirect,307,0,/repository", true, FaultKind::kRedirect, 307, 0, "/repository"},
      {"redirect,200", false, FaultKind::kRedirect, 0, 0, ""},
      {"redirect,400", false, FaultKind::kRedirect, 0, 0, ""},
      {"throttle,0", false, FaultKind::kThrottle, 0, 0, ""},
      {"throttle,100,1", false, FaultKind::kThrottle, 0, 0, ""},
      {"status,99", false, FaultKind::kStatus, 0, 0, ""},
      {"status,600", false, FaultKind::kStatus, 0, 0, ""},
      {"status", false, FaultKind::kStatus, 0, 0, ""},
      {"status,5x0", false, FaultKind::kStatus, 0, 0, ""},
      {"status,-1", false, FaultKind::kStatus, 0, 0, ""},
      {"cut,10,1,files/relative", false, FaultKind::kCut, 0, 0, ""},
      {"cut,10,1,", false, FaultKind::kCut, 0, 0, ""},
      {"explode,1", false, FaultKind::kCut, 0, 0, ""},
      {"", false, FaultKind::kCut, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FaultRule rule;
    std::string why;
    // ASSERT ends this case on a wrong verdict, so the field checks below never run against a rule
    // that should not exist.
    ASSERT_EQ(publisher::ParseFaultOption(c.text, rule, why), c.good) << why;
    if (!c.good) {
      // Every refusal must say why, since that text is what a user of --fault or the control sees.
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(rule.kind, c.kind);
    EXPECT_EQ(rule.value, c.value);
    EXPECT_EQ(rule.count, c.count);
    EXPECT_EQ(rule.path, c.path);
    // Only a throttle rule carries a Throttle object; every other kind leaves it null.
    EXPECT_EQ(rule.throttle != nullptr, c.kind == FaultKind::kThrottle);
  }
}

// The JSON must be an object with a "kind" string. "value" must be a non-negative integer, not a
// string or a fraction, and "path" must be a string.
TEST(FaultJson, ReadsTheSameRulesAndRefusesMistypedMembers) {
  const struct {
    const char* json;
    bool good;
  } cases[] = {
      {R"({"kind":"status","value":500,"count":1,"path":"/repository"})", true},
      {R"({"kind":"corrupt"})", true},
      {R"({"kind":"status","value":"500"})", false},
      {R"({"kind":"cut","value":-1})", false},
      {R"({"kind":"cut","value":1.5})", false},
      {R"({"kind":"cut","path":3})", false},
      {R"({"value":3})", false},
      {R"(["status",500])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Json::Value json;
    // Every text here is valid JSON, so only ParseFaultJson's own checks decide the verdict.
    ASSERT_TRUE(ParseJsonText(c.json, json));
    FaultRule rule;
    std::string why;
    EXPECT_EQ(publisher::ParseFaultJson(json, rule, why), c.good) << why;
  }
}

// Parses an option the caller knows is good. A failure is recorded without aborting, and a default
// rule is then returned.
FaultRule Rule(const char* option) {
  FaultRule rule;
  std::string why;
  EXPECT_TRUE(publisher::ParseFaultOption(option, rule, why)) << why;
  return rule;
}

TEST(FaultRules, CountedRulesRunOutAndAStatusLeavesTheBodyFaultsUnused) {
  FaultRules rules;
  // For "a" the status rule matches while its count of 2 lasts. A status leaves the body faults
  // unused, so the cut's single use falls to the third request. The corrupt rule has count 0, so
  // it never runs out.
  rules.Set({Rule("status,500,2,/files/game/a"), Rule("cut,10,1"), Rule("corrupt,0,0,/files/game/b")});
  // "a": two statuses, then the cut (its one use), then nothing.
  EXPECT_EQ(rules.Plan("/files/game/a", true).status, 500);
  EXPECT_EQ(rules.Plan("/files/game/a", true).status, 500);
  publisher::FaultPlan third = rules.Plan("/files/game/a", true);
  EXPECT_FALSE(third.status);
  EXPECT_EQ(third.cut_after, 10u);
  // Status and cut are both spent, so no fault is named for "a".
  EXPECT_EQ(rules.Plan("/files/game/a", true).Names(), "");
  // "b" is corrupted every time; "*" never reaches the repository.
  EXPECT_EQ(rules.Plan("/files/game/b", true).Names(), "corrupt");
  EXPECT_EQ(rules.Plan("/files/game/b", true).Names(), "corrupt");
  // Set replaces the whole list; the earlier rules are gone.
  rules.Set({Rule("status,503")});
  // With false as the second argument the "*" rule does not apply, so the repository gets no
  // status.
  EXPECT_FALSE(rules.Plan("/repository", false).status);
  EXPECT_EQ(rules.Plan("/files/launcher/x", true).status, 503);
}

TEST(FaultRules, AnOutageOrARedirectEndsTheRequestBeforeAnyOtherFault) {
  FaultRules rules;
  // The status rule has count 0 and is listed first, yet it only shows once the outage and the
  // redirect have each spent their one use.
  rules.Set({Rule("status,500,0,/repository"), Rule("outage,2000,1,/repository"), Rule("redirect,308,1,/repository")});
  const publisher::FaultPlan outage = rules.Plan("/repository", false);
  EXPECT_EQ(outage.outage_ms, 2000u);
  // Names lists only "outage", so the status was not taken alongside it.
  EXPECT_EQ(outage.Names(), "outage");
  const publisher::FaultPlan redirect = rules.Plan("/repository", false);
  EXPECT_EQ(redirect.redirect_status, 308);
  EXPECT_EQ(redirect.Names(), "redirect");
  EXPECT_EQ(rules.Plan("/repository", false).status, 500);
}

TEST(FaultRules, ThrottlesApplyByPathAndSettingRulesMovesTheGeneration) {
  FaultRules rules;
  const uint64_t before = rules.generation();
  // The specific throttle is listed before the "*" one, and each carries its own rate.
  rules.Set({Rule("throttle,1000,0,/files/game/slow"), Rule("throttle,5000")});
  EXPECT_GT(rules.generation(), before);
  ASSERT_NE(rules.ThrottleFor("/files/game/slow", true), nullptr);
  EXPECT_EQ(rules.ThrottleFor("/files/game/slow", true)->bytes_per_second(), 1000u);
  EXPECT_EQ(rules.ThrottleFor("/files/game/other", true)->bytes_per_second(), 5000u);
  // With false, the "*" throttle does not cover the repository.
  EXPECT_EQ(rules.ThrottleFor("/repository", false), nullptr);
}

TEST(Throttle, SpacesPiecesByTheRateWithoutSavingUpIdleTime) {
  // At 1000 bytes per second, 100 bytes take 0.1 s.
  publisher::Throttle throttle(1000);
  const auto start = publisher::Throttle::Clock::now();
  // The first reservation is due at once, and the second 0.1 s after it.
  const auto first = throttle.Reserve(100);
  const auto second = throttle.Reserve(100);
  EXPECT_LE(first - start, std::chrono::milliseconds(5));
  EXPECT_NEAR(std::chrono::duration<double>(second - first).count(), 0.1, 0.001);
  // A piece is 50 bytes at 1000 B/s. At 1 B/s it is 1 byte, and at 2^40 B/s it is capped at 64
  // KiB.
  EXPECT_EQ(throttle.PieceBytes(), 50u);
  EXPECT_EQ(publisher::Throttle(1).PieceBytes(), 1u);
  EXPECT_EQ(publisher::Throttle(uint64_t{1} << 40).PieceBytes(), 64u * 1024);
}

}  // namespace
