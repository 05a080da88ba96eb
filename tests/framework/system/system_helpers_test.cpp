/*
 * Tests the cached executable paths and debug settings through a separate probe process, and
 * EnablePrivilege through the platform's testing hook. DebugSettingsTest builds three folders in a
 * temporary root: plain, marked (which gets a debug.ini file) and folder_marked (where debug.ini
 * is a directory). Each probe run is given two executable paths and reports what it saw after the
 * first and after the second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/probe_answers.h"
#include "common/temp_folder.h"
#include "framework/system/debug_settings.h"
#include "framework/system/privilege.h"
#include "platform/executable_path.h"
#include "platform/privileges.h"

using namespace framework;

namespace {

namespace fs = std::filesystem;

// Runs the probe in a fresh process (the answers are kept once per process)
// and returns its "when key=value" lines as a map.
std::map<std::string, std::string> RunProbe(const std::string& first_exe,
                                            const std::string& second_exe) {
  return ProbeAnswers(std::string(ORBWELD_TEST_TOOLS_DIR) + "/helpers_cache_probe '" + first_exe +
                      "' '" + second_exe + "'");
}

class DebugSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.Path("plain"));
    fs::create_directories(root_.Path("marked"));
    // Here debug.ini is a directory, not a file; the last check of the dpi test relies on this.
    fs::create_directories(root_.Path("folder_marked/debug.ini"));
  }

  // The fixture never creates the prog file itself; only its path is passed to the probe.
  std::string Exe(const char* folder) { return root_.Path(std::string(folder) + "/prog"); }
  void WriteDebugIni(const std::string& content) { root_.WriteFile("marked/debug.ini", content); }

  TempFolder root_;
};

TEST_F(DebugSettingsTest, PathsAndDebugModeAreKeptFromTheFirstAnswer) {
  WriteDebugIni("[UI]\ndpi=144\n");  // only beside the second executable
  // The first executable sits in plain, which has no debug.ini, so every answer fixed by the first
  // call has debug mode off and dpi 0.
  auto answers = RunProbe(Exe("plain"), Exe("marked"));
  const std::string plain = root_.Path("plain");
  const std::string marked = root_.Path("marked");
  EXPECT_EQ(answers["first exe_dir"], plain);
  EXPECT_EQ(answers["first module_path"], plain + "/prog");
  EXPECT_EQ(answers["first debug_ini"], plain + "/debug.ini");
  EXPECT_EQ(answers["first debug_mode"], "0");
  EXPECT_EQ(answers["first dpi"], "0");

  // Kept for the process's life...
  EXPECT_EQ(answers["second exe_dir"], plain);
  EXPECT_EQ(answers["second module_path"], plain + "/prog");
  EXPECT_EQ(answers["second debug_ini"], plain + "/debug.ini");
  EXPECT_EQ(answers["second debug_mode"], "0");
  EXPECT_EQ(answers["second dpi"], "0");
  // ...while these are asked afresh.
  EXPECT_EQ(answers["second exe_folder"], marked);
  EXPECT_EQ(answers["second file_name_part"], "/prog");
}

TEST_F(DebugSettingsTest, DebugFileOrFolderTurnsDebugModeOnAndSetsTheDpi) {
  struct Case {
    std::string content;
    std::string dpi;
  };
  // Debug mode is on in every case because the file exists. Section and key names match regardless
  // of case, and spaces around '=' are allowed. A negative or non-numeric dpi, a dpi outside [UI],
  // or an empty file all leave 0.
  const Case cases[] = {
      {"[UI]\ndpi=144\n", "144"},
      {"[ui]\nDPI = 120\n", "120"},
      {"[UI]\ndpi=-96\n", "0"},
      {"[UI]\ndpi=abc\n", "0"},
      {"[Other]\ndpi=144\n", "0"},
      {"", "0"},
  };
  for (const Case& c : cases) {
    WriteDebugIni(c.content);
    auto answers = RunProbe(Exe("marked"), Exe("plain"));
    EXPECT_EQ(answers["first debug_mode"], "1") << c.content;
    EXPECT_EQ(answers["first dpi"], c.dpi) << c.content;
    // The second executable is in plain, yet it still sees the answers kept from the first call.
    EXPECT_EQ(answers["second debug_mode"], "1");
    EXPECT_EQ(answers["second dpi"], c.dpi);
  }

  // A directory named debug.ini also turns debug mode on, but it supplies no dpi.
  auto answers = RunProbe(Exe("folder_marked"), Exe("plain"));
  EXPECT_EQ(answers["first debug_mode"], "1");
  EXPECT_EQ(answers["first dpi"], "0");
}

TEST(EnablePrivilegeTest, SucceedsOnlyForAHeldPrivilege) {
  EXPECT_TRUE(EnablePrivilege("SeCreateGlobalPrivilege"));
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege"));
  // The testing hook withdraws a privilege the process holds, showing that the result follows
  // whether the privilege is held.
  platform::SetPrivilegeHeldForTesting("SeCreateGlobalPrivilege", false);
  EXPECT_FALSE(EnablePrivilege("SeCreateGlobalPrivilege"));
  // Restored so that later tests in this process see the privilege held again.
  platform::SetPrivilegeHeldForTesting("SeCreateGlobalPrivilege", true);
}

}  // namespace
