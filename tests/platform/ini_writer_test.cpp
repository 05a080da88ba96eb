/*
 * Tests WriteProfileString, which sets one key in one section of a line-based file and keeps every
 * other line byte for byte, and NewBracedGuid. The first section and key of a matching name,
 * regardless of case, are replaced. A missing key is added after the section's last non-blank
 * line, and a missing section is appended at the end. Line breaks, a missing folder and targets
 * that cannot be read as lines are refused, and the file is left as it was.
 */
#include "platform/ini_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/temp_folder.h"
#include "platform/random_guid.h"

namespace {

// Binary mode writes the text exactly as given, with no newline translation.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(WriteProfileString, SetsOneKeyAndKeepsEveryOtherLine) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    const char* after;
  } cases[] = {
      {"no file", nullptr, "[QOS]\nGUID=v\n"},
      {"empty file", "", "[QOS]\nGUID=v\n"},
      {"other section kept", "[Other]\na=1\n", "[Other]\na=1\n[QOS]\nGUID=v\n"},
      {"key replaced, neighbours kept", "; c\n[qos]\nX=2\n guid = old\nY=3\n[B]\nGUID=b\n",
       "; c\n[qos]\nX=2\nGUID=v\nY=3\n[B]\nGUID=b\n"},
      {"key added at the end of its section", "[QOS]\nX=2\n\n[B]\nz=1\n", "[QOS]\nX=2\nGUID=v\n\n[B]\nz=1\n"},
      {"only the first section of a name", "[QOS]\nX=1\n[QOS]\nGUID=second\n", "[QOS]\nX=1\nGUID=v\n[QOS]\nGUID=second\n"},
      {"commented key is not the key", "[QOS]\n;GUID=c\n", "[QOS]\n;GUID=c\nGUID=v\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[QOS]\nGUID=old\n", "\xEF\xBB\xBF[QOS]\nGUID=v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string path = temp.path() + "/Common.ini";
    if (c.before != nullptr) Write(path, c.before);
    ASSERT_TRUE(platform::WriteProfileString(path, "QOS", "GUID", "v"));
    EXPECT_EQ(ReadFileBytes(path), c.after);
  }
}

TEST(WriteProfileString, RefusesLineBreaksAndAMissingFolder) {
  TempFolder temp;
  const std::string path = temp.path() + "/Common.ini";
  Write(path, "[QOS]\nGUID=old\n");
  // A line break in the value or key would start a new line or section, so both calls are refused
  // and the file keeps its old bytes.
  EXPECT_FALSE(platform::WriteProfileString(path, "QOS", "GUID", "a\n[Evil]"));
  EXPECT_FALSE(platform::WriteProfileString(path, "QOS", "G\rUID", "a"));
  EXPECT_EQ(ReadFileBytes(path), "[QOS]\nGUID=old\n");
  EXPECT_FALSE(platform::WriteProfileString(temp.path() + "/missing/Common.ini", "QOS", "GUID", "v"));
}

// What stands at the file's name and cannot be read as lines is refused and
// left as it is. A folder is refused to root too; the unreadable file only to
// others (root reads every file).
TEST(WriteProfileString, WhatCannotBeReadAsLinesIsRefusedAndKept) {
  const std::string kLines = "[Default Applications]\ntext/html=f.desktop;\n";
  const struct {
    const char* name;
    bool folder;  // else a file of kLines its owner can only write
  } cases[] = {
      {"a folder at the file's name", true},
      {"a file it cannot read", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Root can read a file with mode 0200, so for root this case could not fail and is skipped.
    if (!c.folder && geteuid() == 0) continue;  // every file is readable to root
    TempFolder temp;
    const std::string path = temp.path() + "/mimeapps.list";
    if (c.folder) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      Write(path + "/inside", kLines);
    } else {
      Write(path, kLines);
      ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    }
    EXPECT_FALSE(platform::WriteProfileString(path, "Default Applications", "x-scheme-handler/orb", "o.desktop;"));
    if (c.folder) {
      struct stat status = {};
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode)) << "the folder was replaced";
      EXPECT_EQ(ReadFileBytes(path + "/inside"), kLines);
    } else {
      // Read permission is restored first, since the test process itself could not read the file
      // at 0200.
      ASSERT_EQ(chmod(path.c_str(), 0600), 0);
      EXPECT_EQ(ReadFileBytes(path), kLines);
    }
  }
}

TEST(NewBracedGuid, IsRandomAndInTheRegistryForm) {
  const std::string a = platform::NewBracedGuid().value_or("");
  const std::string b = platform::NewBracedGuid().value_or("");
  // 38 characters: two braces and four dashes at 9, 14, 19 and 24, leaving 32 characters that may
  // only be digits or uppercase A to F.
  ASSERT_EQ(a.size(), 38u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(a.back(), '}');
  for (size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(a[i], '-');
  EXPECT_EQ(a.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos);
}

}  // namespace
