/*
 * Tests the choice and removal of old log files. SelectOldLogFiles is given directory entries with
 * creation times and must name, oldest first, the files beyond the newest eight. RemoveOldLogFiles
 * runs against a real temporary folder so that the length limit of its search pattern can be
 * checked. The helpers name entries "f0", "f1" and so on in the order given, so an expected name
 * points back to its index in the list of times.
 */
#include "framework/log/log_file_pruning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"

using namespace framework;

namespace {

using platform::DirectoryEntry;

DirectoryEntry File(const std::string& name, int64_t created) { return {name, false, created}; }

// "f3" is the entry whose creation time is creation_times[3].
std::vector<DirectoryEntry> NumberedFiles(const std::vector<int64_t>& creation_times) {
  std::vector<DirectoryEntry> files;
  for (size_t i = 0; i < creation_times.size(); ++i) files.push_back(File("f" + std::to_string(i), creation_times[i]));
  return files;
}

// Traced for the twelve-file case: the four lowest times are 10 (f1), 20 (f5), 30 (f3) and 40
// (f8), so those go. In the equal-times case, f0, f1 and f2 share time 5; the later-found f2
// counts as oldest, then f1, and f0 stays.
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

// There are 70 entries but only the first 64 are seen: 64 - 8 = 56 go, from f0 (time 1000) to f55.
// The six with times 0 to 5 stay untouched.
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

// The search pattern "<folder>/<name>*.log" is measured with the separator
// of the name part counted; at 260 characters nothing is removed.
TEST(LogFilePruningTest, NothingIsRemovedWhenTheSearchPatternDoesNotFit) {
  namespace fs = std::filesystem;
  const TempFolder temp;
  const fs::path root = temp.path();
  const std::string name_part = "/tool";
  for (size_t pattern_units : {259u, 260u}) {
    SCOPED_TRACE(pattern_units);
    fs::remove_all(root);
    // For 259 this is 259 - 5 - 5 = 249 characters, counted with the trailing separator.
    const size_t folder_units = pattern_units - name_part.size() - std::string("*.log").size();
    const size_t root_units = root.string().size() + 1;  // with its separator
    ASSERT_GT(folder_units, root_units + 1);
    const std::string log_folder = root.string() + "/" + std::string(folder_units - root_units - 1, 'p') + "/";
    ASSERT_EQ(log_folder.size(), folder_units);
    fs::create_directories(log_folder);
    // Nine files are one more than eight, so exactly one removal shows whether the pruning ran.
    for (int i = 0; i < 9; ++i) std::ofstream(log_folder + "tool" + std::to_string(i) + ".log") << "old";

    log_file::RemoveOldLogFiles(log_folder, name_part);
    const auto remaining = std::distance(fs::directory_iterator(log_folder), fs::directory_iterator());
    EXPECT_EQ(remaining, pattern_units < 260 ? 8 : 9);
  }
}

}  // namespace
