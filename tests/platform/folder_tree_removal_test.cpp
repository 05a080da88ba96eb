#include "platform/folder_tree_removal.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(RemoveFolderTree, DeletesTheWholeTree) {
  TempFolder temp;
  temp.WriteFile("game/a.bin", "a");
  temp.WriteFile("game/sub/deeper/b.bin", "b");
  fs::create_directories(temp.Path("game/empty"));

  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game")).empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Path("game"))));
  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game")).empty()) << "a missing folder is nothing to delete";
}

TEST(RemoveFolderTree, NeverFollowsSymbolicLinksOutOfTheFolder) {
  TempFolder temp;
  temp.WriteFile("outside/keep.txt", "keep");
  temp.WriteFile("outside/folder/keep2.txt", "keep");
  temp.WriteFile("game/a.bin", "a");
  fs::create_directory_symlink(temp.Path("outside/folder"), temp.Path("game/folder_link"));
  fs::create_symlink(temp.Path("outside/keep.txt"), temp.Path("game/file_link"));
  fs::create_symlink(temp.Path("nowhere"), temp.Path("game/dangling"));

  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game")).empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Path("game"))));
  EXPECT_TRUE(fs::exists(temp.Path("outside/keep.txt")));
  EXPECT_TRUE(fs::exists(temp.Path("outside/folder/keep2.txt")));
}

TEST(RemoveFolderTree, AFolderThatIsALinkLosesOnlyTheLink) {
  TempFolder temp;
  temp.WriteFile("real/keep.txt", "keep");
  fs::create_directory_symlink(temp.Path("real"), temp.Path("game"));

  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game")).empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Path("game"))));
  EXPECT_TRUE(fs::exists(temp.Path("real/keep.txt")));
}

TEST(RemoveFolderTree, SpecialFilesGoAndTheRootIsRefused) {
  TempFolder temp;
  temp.WriteFile("game/sub/a.bin", "a");
  ASSERT_EQ(mkfifo(temp.Path("game/sub/pipe").c_str(), 0600), 0);

  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game") + "/").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Path("game"))));

  std::vector<platform::FolderRemovalFailure> refused = platform::RemoveFolderTree("/");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, "/");
}

}  // namespace
