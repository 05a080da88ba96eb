#include "framework/log/log_file_pruning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DirectoryEntry;

DirectoryEntry File(const std::string& name, int64_t created) { return {name, false, created}; }

std::vector<DirectoryEntry> NumberedFiles(const std::vector<int64_t>& creation_times) {
  std::vector<DirectoryEntry> files;
  for (size_t i = 0; i < creation_times.size(); ++i) files.push_back(File("f" + std::to_string(i), creation_times[i]));
  return files;
}

TEST(LogFilePruningTest, SelectsTheOldestBeyondTheNewestEight) {
  struct Case {
    const char* name;
    std::vector<DirectoryEntry> found;
    std::vector<std::string> removed;  // oldest first
  } cases[] = {
      {"eight files stay", NumberedFiles({8, 7, 6, 5, 4, 3, 2, 1}), {}},
      {"by creation time, not by the order found",
       NumberedFiles({50, 10, 120, 30, 90, 20, 60, 110, 40, 100, 70, 80}),
       {"f1", "f5", "f3", "f8"}},
      {"of equal times the one found later counts as older",
       NumberedFiles({5, 5, 5, 9, 9, 9, 9, 9, 9, 9}),
       {"f2", "f1"}},
      {"folders neither count nor go",
       {File("a", 1), {"folder", true, 0}, File("b", 2), File("c", 3), File("d", 4), File("e", 5), File("f", 6),
        File("g", 7), File("h", 8), File("i", 9)},
       {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_file::SelectOldLogFiles(c.found), c.removed) << c.name;
  }
}

TEST(LogFilePruningTest, OnlyTheFirst64FilesFoundAreConsidered) {
  // The six found last are the oldest of all, but the search stops before them.
  std::vector<int64_t> times;
  for (int i = 0; i < 64; ++i) times.push_back(1000 + i);
  for (int i = 0; i < 6; ++i) times.push_back(i);
  std::vector<std::string> removed = log_file::SelectOldLogFiles(NumberedFiles(times));
  ASSERT_EQ(removed.size(), 56u);
  EXPECT_EQ(removed.front(), "f0");
  EXPECT_EQ(removed.back(), "f55");
}

}  // namespace
