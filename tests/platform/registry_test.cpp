/*
 * Tests the per-user registry store through `RegistryKey` and `DeleteRegistryTree`. Values live
 * only in keys that exist. Paths take backslashes or slashes and match regardless of case, as
 * value names do. Concurrent writers must not lose values, a damaged store is reported and left
 * untouched, and the store file is private to the user. Each test gets a fresh state folder
 * through `RegistryTest` and writes registry.json directly to plant damage.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "platform/debug_output.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  ScopedStateFolder state_;
  // Initialized after `state_` because members are built in declaration order, so `state_` already
  // exists when its path is taken.
  const std::filesystem::path folder_ = state_.path();
};

constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(RegistryTest, ValuesLiveInKeysThatMustExist) {
  EXPECT_FALSE(platform::RegistryKey::Open(kRun).has_value());
  auto key = platform::RegistryKey::Create(kRun);
  ASSERT_TRUE(key.has_value());
  // `Create` makes every missing parent along the path.
  EXPECT_TRUE(platform::RegistryKey::Open("software\\microsoft").has_value());  // parents exist too

  EXPECT_TRUE(key->SetText("Quilldrop", "/opt/game/run"));
  EXPECT_TRUE(key->SetInteger("Count", 7));
  // Slashes and different case reach the same key.
  auto reopened = platform::RegistryKey::Open("Software/Microsoft/Windows/CurrentVersion/RUN");
  ASSERT_TRUE(reopened.has_value());
  auto text = reopened->Read("QUILLDROP");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->type, platform::RegistryValueType::kText);
  EXPECT_EQ(text->text, "/opt/game/run");
  auto number = reopened->Read("count");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->type, platform::RegistryValueType::kInteger);
  EXPECT_EQ(number->integer, 7u);

  EXPECT_TRUE(reopened->SetText("quilldrop", "replaced"));  // same value, other case
  EXPECT_EQ(key->Read("Quilldrop")->text, "replaced");
  EXPECT_TRUE(key->DeleteValue("QuillDrop"));
  // A second delete of the same value finds nothing and returns false.
  EXPECT_FALSE(key->DeleteValue("Quilldrop"));
  EXPECT_FALSE(key->Read("Quilldrop").has_value());
}

TEST_F(RegistryTest, DeletedTreeTakesItsValuesAlong) {
  auto command = platform::RegistryKey::Create("SOFTWARE\\Classes\\orbweld\\Shell\\Open\\Command");
  ASSERT_TRUE(command.has_value());
  EXPECT_TRUE(command->SetText("", "\"/opt/game/launcher\" \"%1\""));
  // The tree goes with its subkeys and their values, and the path matches regardless of case.
  EXPECT_TRUE(platform::DeleteRegistryTree("software\\classes\\ORBWELD"));
  EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE\\Classes\\orbweld\\Shell").has_value());
  // A key object held across the delete can no longer write.
  EXPECT_FALSE(command->SetText("", "x"));  // its key is gone
  EXPECT_TRUE(platform::RegistryKey::Open("SOFTWARE\\Classes").has_value());
  EXPECT_FALSE(platform::DeleteRegistryTree("SOFTWARE\\Classes\\orbweld"));
}

// Each of 6 forked processes writes 15 values into one key; all 90 must be there afterwards, so no
// writer's update overwrites another's.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  ASSERT_TRUE(platform::RegistryKey::Create(kRun).has_value());
  constexpr int kWriters = 6;
  constexpr int kValuesEach = 15;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto key = platform::RegistryKey::Open(kRun);
      bool ok = key.has_value();
      for (int i = 0; i < kValuesEach && ok; ++i) {
        ok = key->SetInteger("w" + std::to_string(writer) + "_" + std::to_string(i), static_cast<uint32_t>(i));
      }
      // `_exit` keeps the child from running the test framework's exit steps.
      _exit(ok ? 0 : 1);
    }
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    int status = 0;
    // `wait` reaps any child, so the order they end in does not matter.
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto key = platform::RegistryKey::Open(kRun);
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      EXPECT_TRUE(key->Read("w" + std::to_string(writer) + "_" + std::to_string(i)).has_value());
    }
  }
}

TEST_F(RegistryTest, DamagedStoreIsNeitherTrustedNorOverwritten) {
  std::filesystem::create_directories(folder_);
  // JSON cut off mid-object.
  const std::string damaged = "{\"keys\": {\"SOFTWARE\": {";
  std::ofstream(folder_ / "registry.json") << damaged;
  EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE").has_value());
  EXPECT_FALSE(platform::RegistryKey::Create("SOFTWARE\\x").has_value());
  // The damaged bytes stay exactly as they were.
  EXPECT_EQ(ReadFileBytes(folder_ / "registry.json"), damaged);
}

// Valid JSON that Set never writes. A key opened while the store was sound
// meets the damage on its next read or write; the program goes on, nothing
// reads as found and the file stays as it is.
TEST_F(RegistryTest, StoreOfAnotherShapeIsDamaged) {
  // Each entry parses as JSON but has a wrong shape: a type that is not a string, an integer
  // outside 0..4294967295 or given as a string, text given as a number, an unknown type, or a
  // value, key or `keys` member that is not an object.
  const char* const kDamaged[] = {
      R"({"keys": {"SOFTWARE": {"v": {"type": {}, "data": "x"}}}})",
      R"({"keys": {"SOFTWARE": {"v": {"type": "integer", "data": -1}}}})",
      R"({"keys": {"SOFTWARE": {"v": {"type": "integer", "data": 4294967296}}}})",
      R"({"keys": {"SOFTWARE": {"v": {"type": "integer", "data": "7"}}}})",
      R"({"keys": {"SOFTWARE": {"v": {"type": "text", "data": 7}}}})",
      R"({"keys": {"SOFTWARE": {"v": {"type": "binary", "data": "00"}}}})",
      R"({"keys": {"SOFTWARE": {"v": "text"}}})",
      R"({"keys": {"SOFTWARE": "not a key"}})",
      R"({"keys": {"SOFTWARE": []}})",
      R"({"keys": ["SOFTWARE"]})",
      R"({"keys": 1})",
  };
  // Opened while the store is sound, so each loop pass checks what an already-held key does when
  // it meets damage.
  const auto key = platform::RegistryKey::Create("SOFTWARE");
  ASSERT_TRUE(key.has_value());
  std::string reported;
  // Captures debug output so each pass can check the damage is reported; reset to null after the
  // loop.
  platform::SetDebugOutputSinkForTesting([&](std::string_view text) { reported += text; });
  for (const char* damaged : kDamaged) {
    SCOPED_TRACE(damaged);
    reported.clear();
    std::ofstream(folder_ / "registry.json", std::ios::trunc) << damaged;
    EXPECT_FALSE(key->Read("v").has_value());
    EXPECT_FALSE(key->SetText("v", "new"));
    EXPECT_FALSE(key->SetInteger("w", 1));
    EXPECT_FALSE(key->DeleteValue("v"));
    EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE").has_value());
    EXPECT_FALSE(platform::RegistryKey::Create("SOFTWARE\\x").has_value());
    EXPECT_FALSE(platform::DeleteRegistryTree("SOFTWARE"));
    EXPECT_EQ(ReadFileBytes(folder_ / "registry.json"), damaged);
    EXPECT_NE(reported.find("registry.json is damaged and is left as it is"), std::string::npos) << reported;
  }
  platform::SetDebugOutputSinkForTesting(nullptr);
}

TEST_F(RegistryTest, TheStoreIsPrivateToTheUser) {
  // A umask of 022 alone would leave 0644; the expected 0600 shows the store asks for owner-only
  // access.
  const mode_t mask = umask(022);
  const bool created = platform::RegistryKey::Create("SOFTWARE").has_value();
  umask(mask);
  ASSERT_TRUE(created);
  struct stat status;
  ASSERT_EQ(stat((folder_ / "registry.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // Values written by this build and by earlier ones read as before.
  std::ofstream(folder_ / "registry.json", std::ios::trunc)
      << R"({"keys": {"SOFTWARE": {"n": {"type": "integer", "data": 4294967295}, "t": {"type": "text", "data": ""}}},
            "other": 1})";
  const auto key = platform::RegistryKey::Open("software");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Read("N")->integer, 4294967295u);
  EXPECT_EQ(key->Read("t")->text, "");
  EXPECT_TRUE(key->SetText("t", "x"));
}

}  // namespace
