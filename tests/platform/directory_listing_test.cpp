#include "platform/directory_listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(DirectoryListingTest, ListsEntriesByNameWithFolderFlagAndCreationOrder) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  // Created in the order c, a, b, each later than the one before.
  for (const char* name : {"c.log", "a.log"}) {
    temp.WriteFile(name, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the coarse file-time clock
  }
  fs::create_directory(folder / "b");
  fs::create_symlink(folder / "b", folder / "d");

  std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(folder.string());

  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "a.log");
  EXPECT_EQ(entries[1].name, "b");
  EXPECT_EQ(entries[2].name, "c.log");
  EXPECT_EQ(entries[3].name, "d");
  EXPECT_FALSE(entries[0].is_folder);
  EXPECT_TRUE(entries[1].is_folder);
  EXPECT_FALSE(entries[3].is_folder);  // a link to a folder is not one
  EXPECT_LT(entries[2].creation_time, entries[0].creation_time);
  EXPECT_LT(entries[0].creation_time, entries[1].creation_time);

  EXPECT_TRUE(platform::ListDirectory((folder / "gone").string()).empty());
}

}  // namespace
