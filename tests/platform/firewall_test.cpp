#include "platform/firewall.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/state_folder.h"
#include "common/temp_folder.h"

namespace {

class FirewallStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("ORBWELD_FIREWALL_UNAVAILABLE"); }

  void WriteStore(const char* text) const {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "firewall.json", std::ios::trunc) << text;
  }

  ScopedStateFolder state_;
  const std::filesystem::path folder_ = state_.path();
};

ino_t StoreFileId(const std::filesystem::path& file) {
  struct stat status {};
  return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Every start asks for the same entry: a store that holds it already is left
// as it is (a save replaces the file and syncs it and its folder), while an
// entry that differs is still written.
TEST_F(FirewallStoreTest, AStoreIsWrittenOnlyWhenAnAdditionChangesIt) {
  const std::filesystem::path store = folder_ / "firewall.json";
  auto applications = platform::AuthorizedApplications::OpenCurrentProfile();
  ASSERT_TRUE(applications->Add({"/opt/orbweld/program", "Quilldrop", true}));
  const ino_t written = StoreFileId(store);
  const std::string text = ReadFileBytes(store);
  ASSERT_NE(written, 0u);

  EXPECT_TRUE(applications->Add({"/opt/orbweld/program", "Quilldrop", true}));
  EXPECT_EQ(StoreFileId(store), written);
  EXPECT_EQ(ReadFileBytes(store), text);

  EXPECT_TRUE(applications->Add({"/opt/orbweld/program", "Renamed", true}));
  EXPECT_NE(StoreFileId(store), written);
  std::vector<platform::AuthorizedApplication> list;
  ASSERT_TRUE(applications->Enumerate(&list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Renamed");

  // A rule is always a new entry, so adding one always writes.
  const ino_t before_rule = StoreFileId(store);
  platform::FirewallRule rule;
  rule.name = "Quilldrop";
  ASSERT_TRUE(platform::FirewallPolicy::Create()->Rules()->Add(rule));
  EXPECT_NE(StoreFileId(store), before_rule);
}

// Valid JSON that the store never writes is a damaged store: both lists
// refuse to be read or added to, and the file stays as it is.
TEST_F(FirewallStoreTest, StoreOfAnotherShapeIsDamaged) {
  const char* const kDamaged[] = {
      R"({"rules": [{"name": {}}]})",
      R"({"rules": [{"name": "x", "enabled": "yes"}]})",
      R"({"rules": [{"name": "x", "profiles": "2"}]})",
      R"({"rules": [{"name": "x", "direction": 1.5}]})",
      R"({"rules": [7]})",
      R"({"rules": {"name": "x"}})",
      R"({"authorized_applications": [5]})",
      R"({"authorized_applications": [{"process_image_file_name": ["/opt/x"]}]})",
      R"({"authorized_applications": [{"process_image_file_name": "/opt/x", "enabled": 1}]})",
      R"({"authorized_applications": "none"})",
  };
  for (const char* damaged : kDamaged) {
    SCOPED_TRACE(damaged);
    WriteStore(damaged);
    auto rules = platform::FirewallPolicy::Create()->Rules();
    auto applications = platform::AuthorizedApplications::OpenCurrentProfile();
    std::vector<platform::FirewallRule> rule_list;
    std::vector<platform::AuthorizedApplication> application_list;
    EXPECT_FALSE(rules->Enumerate(&rule_list));
    EXPECT_FALSE(applications->Enumerate(&application_list));
    platform::FirewallRule rule;
    rule.name = "Orbweld";
    EXPECT_FALSE(rules->Add(rule));
    EXPECT_FALSE(applications->Add({"/opt/x", "Orbweld", true}));
    EXPECT_EQ(ReadFileBytes(folder_ / "firewall.json"), damaged);
  }
}

TEST_F(FirewallStoreTest, EntriesWithoutSomeMembersReadAsDefaultsAndTheStoreIsPrivate) {
  WriteStore(R"({"rules": [{"name": "old", "description": null}],
                  "authorized_applications": [{"process_image_file_name": "/opt/x"}, {"name": "no image"}]})");
  auto applications = platform::AuthorizedApplications::OpenCurrentProfile();
  std::vector<platform::AuthorizedApplication> list;
  ASSERT_TRUE(applications->Enumerate(&list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].process_image_file_name, "/opt/x");
  EXPECT_FALSE(list[0].enabled);  // as the store has always read a missing flag
  EXPECT_EQ(list[1].process_image_file_name, "");
  for (int round = 0; round < 2; ++round) {  // the first add must leave a store the second can read
    ASSERT_TRUE(applications->Add({"/opt/x", "Orbweld", true}));
    ASSERT_TRUE(applications->Enumerate(&list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Orbweld");
  }
  std::vector<platform::FirewallRule> rules;
  ASSERT_TRUE(platform::FirewallPolicy::Create()->Rules()->Enumerate(&rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].description, "");

  std::filesystem::remove(folder_ / "firewall.json");
  const mode_t mask = umask(022);
  platform::FirewallRule rule;
  rule.name = "Orbweld";
  const bool added = platform::FirewallPolicy::Create()->Rules()->Add(rule);
  umask(mask);
  ASSERT_TRUE(added);
  struct stat status;
  ASSERT_EQ(stat((folder_ / "firewall.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

}  // namespace
