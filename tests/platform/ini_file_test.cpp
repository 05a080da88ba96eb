/*
 * Tests ReadProfileString and ReadProfileInt against one fixture holding a byte-order mark, a
 * comment, padded and quoted values and a repeated key. Section and key names match regardless of
 * case, values are trimmed unless quoted, and a missing file, section or key yields the caller's
 * default.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteFile("settings.ini",
                      "\xEF\xBB\xBF; a comment\n"
                      "[Default]\n"
                      "  WriteToLogFile = ET \n"
                      "Empty=\n"
                      "Quoted=\"  padded  \"\n"
                      "[ui]\n"
                      "dpi=144px\n"
                      "negative=-12\n"
                      "words=abc\n"
                      "dpi=200\n");
  }

  TempFolder folder_;
  const std::string path_ = folder_.Path("settings.ini");
};

TEST_F(IniFileTest, StringLookupFollowsProfileRules) {
  struct Case {
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {nullptr, "Default", "WriteToLogFile", "ET"},
      {nullptr, "DEFAULT", "writetologfile", "ET"},   // names ignore case
      {nullptr, "Default", "Empty", ""},               // present but empty: not the default
      {nullptr, "Default", "Quoted", "  padded  "},    // quotes removed, inside kept
      {nullptr, "Default", "Missing", "fallback"},
      {nullptr, "Other", "WriteToLogFile", "fallback"},
      {"/nonexistent/settings.ini", "Default", "WriteToLogFile", "fallback"},
      {nullptr, "UI", "dpi", "144px"},                 // the first of two equal keys
  };
  for (const Case& c : cases) {
    // A null file in a case stands for the fixture's path.
    std::string file = c.file ? c.file : path_;
    EXPECT_EQ(platform::ReadProfileString(file, c.section, c.key, "fallback"), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST_F(IniFileTest, IntegerLookupReadsLeadingDigits) {
  // Integers come from the leading digits: "144px" gives 144 and "-12" keeps its sign. "abc" gives
  // 0 rather than the default, and only an empty or missing value gives 7.
  EXPECT_EQ(platform::ReadProfileInt(path_, "UI", "dpi", 7), 144);
  EXPECT_EQ(platform::ReadProfileInt(path_, "UI", "negative", 7), -12);
  EXPECT_EQ(platform::ReadProfileInt(path_, "UI", "words", 7), 0);
  EXPECT_EQ(platform::ReadProfileInt(path_, "Default", "Empty", 7), 7);
  EXPECT_EQ(platform::ReadProfileInt(path_, "UI", "missing", 7), 7);
}

}  // namespace
