/*
 * Tests two removals. RemoveFolderTree deletes a tree by path and returns its failures, where an
 * empty list means success. It deletes links as entries without entering them, treats a missing
 * folder as done and refuses "/". RemoveHeldFolderTree takes a FolderHandle from
 * FolderHandle::OpenItself and the path it was opened at. It empties the held folder wherever it
 * now is, removes the name only while it still leads to that folder, and otherwise sets name_lost.
 */
#include "platform/folder_tree_removal.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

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
  // symlink_status looks at the name itself, so a link left behind at the name would still count
  // as existing.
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

  // A trailing slash still names the folder itself, and the FIFO is deleted like a file.
  EXPECT_TRUE(platform::RemoveFolderTree(temp.Path("game") + "/").empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Path("game"))));

  // The root is reported as one failure with path "/" rather than removed.
  std::vector<platform::FolderRemovalFailure> refused = platform::RemoveFolderTree("/");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, "/");
}

// A folder held open from the moment it was made: whatever happens to its
// name meanwhile, only what it holds goes, and its name only while the name
// still leads to it. The player's folder "saves" is what another user would
// like the removal to take.
TEST(RemoveHeldFolderTree, RemovesOnlyTheHeldFolder) {
  // meanwhile changes shared/ between opening the handle and removing. name_lost is the flag the
  // removal must report, and name_stays says whether anything is at shared/made afterwards.
  struct Case {
    const char* name;
    std::function<void(TempFolder&)> meanwhile;
    bool name_lost;
    bool name_stays;  // something stands at the name afterwards
  };
  const auto rename = [](TempFolder& temp, const char* from, const char* to) {
    fs::rename(temp.Path(from), temp.Path(to));
  };
  const Case cases[] = {
      {"name untouched", [](TempFolder&) {}, false, false},
      {"renamed away, the player's folder put at its name",
       [&](TempFolder& temp) {
         rename(temp, "shared/made", "shared/away");
         rename(temp, "shared/saves", "shared/made");
       },
       true, true},
      {"renamed away, a link to the player's folder put at its name",
       [&](TempFolder& temp) {
         rename(temp, "shared/made", "shared/away");
         fs::create_directory_symlink(temp.Path("shared/saves"), temp.Path("shared/made"));
       },
       true, true},
      {"renamed away, nothing at its name", [&](TempFolder& temp) { rename(temp, "shared/made", "shared/away"); }, true,
       false},
      {"renamed away, an empty folder at its name",
       [&](TempFolder& temp) {
         rename(temp, "shared/made", "shared/away");
         fs::create_directory(temp.Path("shared/made"));
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.WriteFile("shared/saves/slot1.sav", "one");
    temp.WriteFile("shared/saves/deeper/slot2.sav", "two");
    fs::create_directories(temp.Path("shared/made"));
    // The handle is taken before game/a.bin and b.bin are written, so both are inside the held
    // folder, which the renames then move to shared/away.
    const platform::FolderHandle held = platform::FolderHandle::OpenItself(temp.Path("shared/made"));
    ASSERT_TRUE(held.valid());
    temp.WriteFile("shared/made/game/a.bin", "a");
    temp.WriteFile("shared/made/b.bin", "b");
    c.meanwhile(temp);

    const platform::HeldFolderRemoval removal = platform::RemoveHeldFolderTree(held, temp.Path("shared/made"));
    EXPECT_TRUE(removal.failures.empty());
    EXPECT_EQ(removal.name_lost, c.name_lost);
    // Names() lists the held folder's entries; an empty list shows its contents went even when the
    // folder was renamed to shared/away.
    EXPECT_TRUE(held.Names().empty()) << "what the held folder holds goes, wherever it is";
    EXPECT_EQ(fs::exists(fs::symlink_status(temp.Path("shared/made"))), c.name_stays);
    // When saves was renamed onto shared/made, the saves now live there; either way both save
    // files must read back unchanged.
    const std::string saves = fs::exists(temp.Path("shared/saves")) ? "shared/saves" : "shared/made";
    EXPECT_EQ(ReadFileBytes(temp.Path(saves + "/slot1.sav")), "one");
    EXPECT_EQ(ReadFileBytes(temp.Path(saves + "/deeper/slot2.sav")), "two");
  }
}

TEST(FolderHandleOpenItself, RefusesALinkAtTheLastNameButFollowsLinksAbove) {
  TempFolder temp;
  fs::create_directories(temp.Path("real/made"));
  fs::create_directory_symlink(temp.Path("real"), temp.Path("above"));
  fs::create_directory_symlink(temp.Path("real/made"), temp.Path("last"));
  // "above" is a link higher up the path and is followed, and the trailing slash is accepted.
  // "last" is itself a link and is refused, as is "/".
  EXPECT_TRUE(platform::FolderHandle::OpenItself(temp.Path("above/made/")).valid());
  EXPECT_FALSE(platform::FolderHandle::OpenItself(temp.Path("last")).valid());
  EXPECT_FALSE(platform::FolderHandle::OpenItself("/").valid());
}

}  // namespace
