/*
 * Checks framework::CheckKeyFileName against a table of names. An accepted name comes back with
 * backslashes turned into slashes. Refused names are empty, absolute, step to a parent, hold "."
 * steps, doubled or trailing separators, or control bytes, and they leave the output unwritten.
 */
#include "framework/path/key_file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyFileName, AcceptsOnlyNamesThatStayInsideTheInstallFolder) {
  // `checked` is the expected output and matters only for accepted rows. The NUL row is built with
  // an explicit length of 13, so the string keeps ".exe" after the NUL instead of ending at it.
  const struct {
    std::string name;
    bool accepted;
    std::string checked;
  } rows[] = {
      {"launcher.exe", true, "launcher.exe"},
      {"bin\\game\\start.exe", true, "bin/game/start.exe"},
      {"bin/start", true, "bin/start"},
      {"a..b.exe", true, "a..b.exe"},  // dots inside a name are no parent step
      {"launcher/start.sh", true, "launcher/start.sh"},
      {"", false, ""},
      {"/usr/bin/env", false, ""},
      {"\\usr\\bin\\env", false, ""},  // absolute once the backslashes are separators
      {"..", false, ""},
      {"../outside", false, ""},
      {"..\\outside.exe", false, ""},
      {"bin/../../outside", false, ""},
      {"bin\\..", false, ""},
      {"bin/", false, ""},
      {"bin\\", false, ""},
      // The engine refuses these in its install script: the same rule here.
      {".", false, ""},
      {"./launcher", false, ""},
      {"bin/./start", false, ""},
      {"bin//start", false, ""},
      {"bin\\\\start", false, ""},
      {"launcher\n.exe", false, ""},
      {"launcher\t", false, ""},
      {"launcher\x7f", false, ""},
      {std::string("launcher\0.exe", 13), false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from "untouched" lets the next check show that a refusal writes nothing and that an
    // acceptance overwrites the output.
    std::string checked = "untouched";
    EXPECT_EQ(framework::CheckKeyFileName(row.name, checked), row.accepted);
    EXPECT_EQ(checked, row.accepted ? row.checked : "untouched");
  }
}

}  // namespace
