#include "app/run_at_startup.h"

#include <gtest/gtest.h>

#include "common/state_folder.h"
#include "platform/executable_path.h"
#include "platform/registry.h"

using namespace app;

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::string> RunValue(const std::string& name) {
  const auto key = platform::RegistryKey::Open(kRunKey);
  if (!key) return std::nullopt;
  const auto value = key->Read(name);
  if (!value) return std::nullopt;
  return value->text;
}

TEST(RunAtStartup, WritesAndRemovesTheProgramsOwnValue) {
  ScopedStateFolder state;
  EXPECT_FALSE(SetRunAtStartup(true)) << "nothing to remove yet";
  EXPECT_FALSE(RunValue("Quilldrop").has_value());

  ASSERT_TRUE(SetRunAtStartup(false));
  EXPECT_EQ(RunValue("quilldrop"), GetExePath());
  EXPECT_EQ(GetExePath(), platform::ExecutablePath());

  ASSERT_TRUE(WriteRegKeyForAtRun("OrbweldLauncher", "/opt/game/launcher", false));
  EXPECT_TRUE(SetRunAtStartup(true));
  EXPECT_FALSE(RunValue("Quilldrop").has_value());
  EXPECT_EQ(RunValue("OrbweldLauncher"), "/opt/game/launcher") << "other values stay";
  EXPECT_FALSE(SetRunAtStartup(true)) << "a second removal finds nothing";
}

TEST(RunAtStartup, ANullValueWritesNothing) {
  ScopedStateFolder state;
  EXPECT_FALSE(WriteRegKeyForAtRun("Quilldrop", nullptr, false));
  EXPECT_FALSE(WriteRegKeyForAtRun("Quilldrop", nullptr, true));
  EXPECT_FALSE(platform::RegistryKey::Open(kRunKey).has_value());
}

}  // namespace
