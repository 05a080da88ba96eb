/*
 * Tests how a record file in the staging folder is loaded and appended to. The fixture opens a
 * staging folder inside a temporary install folder before each test, and the record lives under
 * ".skiffet-staging". Load splits off the lines after the header and says whether the file may be
 * appended to as it stands. The first Append either adds to the file or rewrites it as header plus
 * the kept lines it is given. Later appends only add. A second test checks LinesAfterHeader alone.
 */
#include "engine/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/temp_folder.h"

namespace {

constexpr char kName[] = "some-record";
constexpr char kHeader[] = "skiffet some record 1";

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Every test needs the staging folder open; a failure stops the test here with the reason the
    // open gave.
    ASSERT_TRUE(staging_.Open(install_.path(), why)) << why;
  }

  std::string RecordPath() const { return install_.Path(".skiffet-staging/" + std::string(kName)); }
  void WriteRecord(const std::string& text) { install_.WriteFile(".skiffet-staging/" + std::string(kName), text); }

  TempFolder install_;
  engine::StagingFolder staging_;
};

// Only a file of the form whose last line is whole is appended to as it is;
// any other is written anew, with the lines its owner keeps, at the first
// append.
TEST_F(RecordFileTest, AppendsOnlyToAFileOfItsFormWhoseLastLineIsWhole) {
  const std::string header = std::string(kHeader) + "\n";
  const struct {
    const char* what;
    std::optional<std::string> text;  // none: no file
    std::string lines;
    bool appendable;
  } cases[] = {
      {"no file", std::nullopt, "", false},
      {"empty", "", "", false},
      {"header only", header, "", true},
      {"whole lines", header + "a 1\nb 2\n", "a 1\nb 2\n", true},
      {"a blank line", header + "\n", "\n", true},
      {"cut short", header + "a 1\nb", "a 1\nb", false},
      {"header cut short", kHeader, "", false},
      {"another header", "skiffet some record 2\na 1\n", "", false},
      {"a longer header", std::string(kHeader) + "0\na 1\n", "", false},
      {"header after a blank", "\n" + header + "a 1\n", "", false},
  };
  for (const auto& c : cases) {
    if (c.text) {
      WriteRecord(*c.text);
    } else {
      // All cases share one record path, so each case overwrites the last one's file, or removes
      // it for the no-file case.
      std::filesystem::remove(RecordPath());
    }
    engine::RecordFile file(kName, kHeader);
    const engine::RecordLines loaded = file.Load(staging_);
    EXPECT_EQ(loaded.lines, c.lines) << c.what;
    EXPECT_EQ(loaded.appendable, c.appendable) << c.what;
    std::string why;
    // Kept lines are passed only when the file is not appendable, so any rewrite shows them and
    // any plain append shows none.
    ASSERT_TRUE(file.Append(staging_, "c 3\n", loaded.appendable ? "" : "kept\n", why)) << why;
    // The kept text of this second append must never appear, which shows that only the first
    // append after a load can rewrite the file.
    ASSERT_TRUE(file.Append(staging_, "d 4\n", "never written\n", why)) << why;
    file.Close();
    // For "cut short", which is not appendable, this gives the header line, "kept\n", "c 3\n" and
    // "d 4\n", and the partial "b" line is dropped.
    const std::string expected = (c.appendable ? *c.text : header + "kept\n") + "c 3\nd 4\n";
    EXPECT_EQ(ReadFileBytes(RecordPath()), expected) << c.what;
  }
}

TEST(RecordFileText, LinesAfterHeaderOnlyOfTheForm) {
  EXPECT_EQ(engine::LinesAfterHeader("h 1\na\nb", "h 1"), "a\nb");
  EXPECT_EQ(engine::LinesAfterHeader("h 1\n", "h 1"), "");
  // A header with no newline after it is not of the form, so nothing is returned rather than an
  // empty string.
  EXPECT_FALSE(engine::LinesAfterHeader("h 1", "h 1"));
  EXPECT_FALSE(engine::LinesAfterHeader("h 12\n", "h 1"));
  // A carriage return before the newline makes the header line differ, so CRLF files are rejected.
  EXPECT_FALSE(engine::LinesAfterHeader("h 1\r\n", "h 1"));
  EXPECT_FALSE(engine::LinesAfterHeader("", "h 1"));
}

}  // namespace
