/*
 * Tests the app's run-at-startup functions against the registry-style store under kRunKey and the
 * session's autostart folder. Each test gets its own state folder through ScopedStateFolder.
 * SetRunAtStartup(true) removes the program's own Quilldrop value and false writes it, and it
 * returns whether anything was written or removed. WriteRegKeyForAtRun writes a named value, or
 * removes it when its third argument is true, and keeps a .desktop autostart entry alongside.
 */
#include "app/run_at_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/probe_answers.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "platform/executable_path.h"
#include "platform/registry.h"

using namespace app;

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Yields nullopt both when the Run key does not exist and when it lacks the named value.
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
  // Reading "quilldrop" finds the value written as Quilldrop, so the store matches names without
  // regard to case. The value is RunValueText of the program's path with no arguments.
  EXPECT_EQ(RunValue("quilldrop"), RunValueText(GetExePath(), ""));
  EXPECT_EQ(GetExePath(), platform::ExecutablePath());

  ASSERT_TRUE(WriteRegKeyForAtRun("OrbweldLauncher", "/opt/game/launcher", false));
  EXPECT_TRUE(SetRunAtStartup(true));
  EXPECT_FALSE(RunValue("Quilldrop").has_value());
  EXPECT_EQ(RunValue("OrbweldLauncher"), "/opt/game/launcher") << "other values stay";
  EXPECT_FALSE(SetRunAtStartup(true)) << "a second removal finds nothing";
}

// A Linux session starts what its autostart folder names, not what the store holds.
TEST(RunAtStartup, TheSessionsAutostartEntryComesAndGoesWithTheValue) {
  ScopedStateFolder state;
  const std::string autostart = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/";
  // The program path holds blanks and the arguments hold quotes and backslashes, which the desktop
  // entry's Exec line must keep apart.
  const std::string value = RunValueText("/games/My Games/client launcher", "-silent \"a b\" C:\\dir\\");
  ASSERT_TRUE(WriteRegKeyForAtRun("OrbGame", value.c_str(), false));
  EXPECT_EQ(RunValue("OrbGame"), value);
  EXPECT_EQ(ReadFileBytes(autostart + "orbweld-orbgame.desktop"),
            "[Desktop Entry]\nType=Application\nName=OrbGame\n"
            "Exec=\"/games/My Games/client launcher\" -silent \"a b\" \"C:\\\\\\\\dir\\\\\\\\\"\n");
  // Removal by the lower-cased name "orbgame" also deletes the entry made for "OrbGame".
  ASSERT_TRUE(WriteRegKeyForAtRun("orbgame", "", true));
  EXPECT_FALSE(std::filesystem::exists(autostart + "orbweld-orbgame.desktop"));

  // A program without a folder would be looked up in the session's search
  // path: the value stays in the store alone.
  EXPECT_FALSE(WriteRegKeyForAtRun("Relative", "client_launcher.exe -silent", false));
  EXPECT_EQ(RunValue("Relative"), "client_launcher.exe -silent");
  EXPECT_FALSE(std::filesystem::exists(autostart + "orbweld-relative.desktop"));
}

// The program's folder may hold blanks: the session must start the program,
// not the path's first word.
TEST(RunAtStartup, TheOwnValueNamesTheProgramInAFolderWithBlanks) {
  ScopedStateFolder state;
  TempFolder temp;
  const std::string folder = temp.Path("Program Files/Orbweld Downloader");
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/run_at_startup_probe";
  std::filesystem::copy_file(std::string(ORBWELD_TEST_TOOLS_DIR) + "/run_at_startup_probe", program);
  // The probe is a copy of run_at_startup_probe in a folder with blanks, started through single
  // quotes. It answers with key/value pairs, and "exe" shows it saw its own full path.
  auto answers = ProbeAnswers("'" + program + "'");
  ASSERT_EQ(answers["written"], "1");
  ASSERT_EQ(answers["exe"], program);

  // The stored value quotes the program's path and ends with a blank before the empty argument
  // list, while the Exec line has no trailing blank.
  EXPECT_EQ(RunValue("Quilldrop"), "\"" + program + "\" ");
  const std::string autostart = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/";
  EXPECT_EQ(ReadFileBytes(autostart + "orbweld-quilldrop.desktop"),
            "[Desktop Entry]\nType=Application\nName=Quilldrop\nExec=\"" + program + "\"\n");
}

TEST(RunAtStartup, ANullValueWritesNothing) {
  ScopedStateFolder state;
  // A null value returns false for both writing and removing, and the Run key is never created.
  EXPECT_FALSE(WriteRegKeyForAtRun("Quilldrop", nullptr, false));
  EXPECT_FALSE(WriteRegKeyForAtRun("Quilldrop", nullptr, true));
  EXPECT_FALSE(platform::RegistryKey::Open(kRunKey).has_value());
}

}  // namespace
