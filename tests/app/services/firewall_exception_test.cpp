/*
 * Exercises AddFirewallException and AddFirewallAuthorizedApp against the platform firewall layer,
 * and reads the results back through FirewallPolicy rule enumeration and the current profile's
 * authorized applications. Each test starts with a fresh ScopedStateFolder. The unavailable switch
 * is cleared around every test, so the unreachable case cannot spill into the others.
 */
#include "app/services/firewall_exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/state_folder.h"
#include "platform/firewall.h"

using namespace app;

namespace {

constexpr const char* kPath = "/opt/orbweld/orbweld-downloader";

class FirewallExceptionTest : public ::testing::Test {
 protected:
  // Clearing it in SetUp as well as in TearDown also drops a value inherited from the environment
  // that started the run.
  void SetUp() override { unsetenv("ORBWELD_FIREWALL_UNAVAILABLE"); }
  void TearDown() override { unsetenv("ORBWELD_FIREWALL_UNAVAILABLE"); }

  static std::vector<platform::FirewallRule> Rules() {
    std::vector<platform::FirewallRule> rules;
    auto policy = platform::FirewallPolicy::Create();
    // This is EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. On failure the list comes back empty, and the callers' size checks fail
    // instead.
    EXPECT_TRUE(policy && policy->Rules() && policy->Rules()->Enumerate(&rules));
    return rules;
  }

  static void AddExisting(const char* name, const char* path, int profiles) {
    platform::FirewallRule rule;
    rule.name = name;
    rule.application_name = path;
    rule.profiles = profiles;
    // A failed ASSERT here only returns from this helper, and the calling test carries on.
    ASSERT_TRUE(platform::FirewallPolicy::Create()->Rules()->Add(rule));
  }

  ScopedStateFolder state_;
  // It is initialized from state_, which must stay declared above it so that it is constructed
  // first.
  const std::filesystem::path folder_ = state_.path();
};

TEST_F(FirewallExceptionTest, AddsAnInboundRulePerProtocol) {
  EXPECT_TRUE(AddFirewallException(kPath));
  std::vector<platform::FirewallRule> rules = Rules();
  ASSERT_EQ(rules.size(), 2u);
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].name, "Quilldrop");
    EXPECT_EQ(rules[i].description, "Quilldrop");
    EXPECT_EQ(rules[i].application_name, kPath);
    EXPECT_EQ(rules[i].direction, 1);
    EXPECT_EQ(rules[i].action, 1);
    // The two rules are expected in enumeration order, with 6 first and 17 second.
    EXPECT_EQ(rules[i].protocol, i == 0 ? 6 : 17);
    EXPECT_EQ(rules[i].profiles, 6);
    EXPECT_TRUE(rules[i].enabled);
    EXPECT_TRUE(rules[i].edge_traversal);
  }
  EXPECT_TRUE(AddFirewallException(kPath));  // the second run finds them
  // Two rules remain, not four, so a call finding matching rules adds nothing.
  EXPECT_EQ(Rules().size(), 2u);
}

TEST_F(FirewallExceptionTest, OnlyAMatchingPrivateRuleCountsAsExisting) {
  struct Case {
    const char* name;
    const char* path;
    int profiles;
    size_t rules_after;  // the existing one plus what was added
  } cases[] = {
      {"Quilldrop", kPath, 2, 1},
      {"Quilldrop", kPath, 7, 1},
      {"Quilldrop", kPath, 4, 3},                  // public only
      {"Quilldrop", "/opt/other/program", 6, 3},   // another program
      {"quilldrop", kPath, 6, 3},                  // the name compares exactly
  };
  // By the table, an existing rule stops the additions only when its name, program path and
  // profiles all match, and 2 or 7 match. With 4 alone, or another path, or another case of the
  // name, two rules join it, giving 3.
  for (const Case& c : cases) {
    // Removing the state folder discards the previous case's rules, so each case counts from its
    // single existing rule.
    std::filesystem::remove_all(folder_);
    AddExisting(c.name, c.path, c.profiles);
    EXPECT_TRUE(AddFirewallException(kPath));
    EXPECT_EQ(Rules().size(), c.rules_after) << c.name << " " << c.path << " " << c.profiles;
  }
}

TEST_F(FirewallExceptionTest, AuthorizedApplicationPathIsTakenOnThisSystem) {
  EXPECT_NE(GetOsFamily(), 2);
  EXPECT_TRUE(AddFirewallAuthorizedApp(kPath));
  std::vector<platform::AuthorizedApplication> applications;
  ASSERT_TRUE(platform::AuthorizedApplications::OpenCurrentProfile()->Enumerate(&applications));
  ASSERT_EQ(applications.size(), 1u);
  EXPECT_EQ(applications[0].process_image_file_name, kPath);
  EXPECT_EQ(applications[0].name, "Quilldrop");
  EXPECT_TRUE(applications[0].enabled);
}

TEST_F(FirewallExceptionTest, UnreachableFirewallFailsWithoutSideEffects) {
  setenv("ORBWELD_FIREWALL_UNAVAILABLE", "1", 1);
  EXPECT_FALSE(AddFirewallException(kPath));
  EXPECT_FALSE(AddFirewallAuthorizedApp(kPath));
  // A refused call must not leave firewall.json in the state folder.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "firewall.json"));
}

}  // namespace
