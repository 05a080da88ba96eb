#include "app/services/promote_id.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/probe_answers.h"
#include "common/temp_folder.h"

using app::PromoteIdFromName;
namespace fs = std::filesystem;

TEST(PromoteId, FromTheParentsName) {
  const std::string digits = "^(\\d+)_";
  const struct {
    std::string name;
    std::string expression;
    std::string promote_id;
  } rows[] = {
      {"12345_setup.exe", digits, "12345"},
      {"12345_setup", digits, "12345"},
      {"ABC_setup.exe", "^(abc)_", "ABC"},                  // case is ignored
      {"a.b.exe", "^(a\\.b)$", "a.b"},                      // only the last extension goes
      {"a.b.exe", "(exe)", ""},
      {"x_777_setup.exe", "_(\\d+)_", "777"},               // anywhere in the name
      {"explorer.exe", digits, ""},
      {"12345_setup.exe", "", ""},                          // an empty expression has no group
      {"12345_setup.exe", "^\\d+", ""},                     // no group
      {"12345_setup.exe", "^(x)?(\\d+)", ""},               // group 1 did not take part
      {"12345_setup.exe", "([", ""},                        // does not compile
      {"", digits, ""},
      {"123456_setup.ex", digits, "123456"},                // a process name cut at 15 bytes
      {"123456789012345", "^(\\d+)$", "123456789012345"},
      {"99_caf\xC3", "_(caf.)", "caf\xC3"},                 // a cut in the middle of a character
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PromoteIdFromName(row.name, row.expression), row.promote_id) << row.name << " " << row.expression;
  }
}

TEST(PromoteId, TheFileHoldsExactlyTheIdAndAPathIsRefused) {
  TempFolder temp;
  setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  ASSERT_TRUE(app::WritePromoteId("12345", "intl-9"));
  EXPECT_EQ(ReadFileBytes(temp.Path("intl_ua/intl-9/12345.pallix.intl")), "12345");
  ASSERT_TRUE(app::WritePromoteId("12345", "intl-9"));  // rewritten whole
  EXPECT_EQ(ReadFileBytes(temp.Path("intl_ua/intl-9/12345.pallix.intl")), "12345");
  EXPECT_FALSE(app::WritePromoteId("../../x", "intl-9"));
  EXPECT_FALSE(app::WritePromoteId("a/b", "intl-9"));
  EXPECT_FALSE(fs::exists(temp.Path("intl_ua/x.pallix.intl")));
  EXPECT_FALSE(fs::exists(temp.Path("intl_ua/intl-9/a")));
  unsetenv("XDG_DATA_HOME");
}

// A real parent: a program named like a promotion starts the probe.
TEST(PromoteId, TheRealParentsExecutableName) {
  TempFolder temp;
  const std::string parent = temp.Path("4242_setup.exe");
  fs::copy_file("/bin/sh", parent);
  chmod(parent.c_str(), 0755);
  const std::string probe = std::string(ORBWELD_TEST_TOOLS_DIR) + "/promote_id_probe";
  // The parent keeps running while the probe asks ("; true" keeps the shell
  // from replacing itself with the probe).
  auto answers = ProbeAnswers("'" + parent + "' -c \"'" + probe + "' '^(\\d+)_'; true\"");
  EXPECT_EQ(answers["parent"], "4242_setup.exe");
  EXPECT_EQ(answers["promote_id"], "4242");
  // A parent whose file was deleted since it started.
  answers = ProbeAnswers("'" + parent + "' -c \"rm '" + parent + "'; '" + probe + "' '^(\\d+)_'; true\"");
  EXPECT_EQ(answers["parent"], "4242_setup.exe");
  EXPECT_EQ(answers["promote_id"], "4242");
}
