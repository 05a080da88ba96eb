/*
 * Tests FolderHandle, which opens a folder once and then works on single names relative to it.
 * Descend walks down one component at a time, creating folders when asked, and CreateNewFile,
 * OpenOwnFile, SetFileMode and Rename act on one name inside the folder. The cases show that
 * nothing below an opened folder follows a link, that new modes are fixed bases cut by the umask,
 * and that only a regular file with one name is opened. Each test builds its tree in a fresh
 * TempFolder.
 */
#include "platform/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderHandle;

// lstat reports a link's own bits, not its target's; a failed call records a test failure and
// yields 0 from the zeroed struct.
mode_t PermissionBits(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sets the umask for one scope.
class ScopedUmask {
 public:
  // umask returns the previous mask, which the destructor puts back even when an ASSERT leaves the
  // loop body early.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

TEST(FolderHandle, DescendsOneRealFolderAtATimeAndNeverEntersALink) {
  TempFolder temp;
  temp.WriteFile("outside/keep.txt", "keep");
  temp.WriteFile("game/file", "x");
  fs::create_directory_symlink(temp.Path("outside"), temp.Path("game/data"));
  const FolderHandle game = FolderHandle::Open(temp.Path("game"), false);
  ASSERT_TRUE(game.valid());

  // error is the value folder.error() must give. "new/deeper" is made because create is true,
  // "file/sub" passes through a regular file, and a ".." that climbs out of the folder gives
  // EINVAL.
  const struct {
    const char* relative;
    int error;  // 0: reached
  } cases[] = {
      {"new/deeper", 0},     {"data", ENOTDIR},  // Linux's answer for a link opened as a folder without following it
      {"data/sub", ENOTDIR}, {"file/sub", ENOTDIR}, {"new/../../outside", EINVAL},
  };
  for (const auto& c : cases) {
    const FolderHandle folder = game.Descend(c.relative, true);
    EXPECT_EQ(folder.valid(), c.error == 0) << c.relative;
    if (c.error != 0) {
      EXPECT_EQ(folder.error(), c.error) << c.relative;
    }
  }
  // Descending "data/sub" with create made nothing inside the link's target.
  EXPECT_FALSE(fs::exists(temp.Path("outside/sub")));
  EXPECT_TRUE(fs::is_directory(temp.Path("game/new/deeper")));
  EXPECT_FALSE(game.Descend("missing", false).valid());
  EXPECT_FALSE(fs::exists(temp.Path("game/missing")));
}

TEST(FolderHandle, FoldersAndFilesItMakesAreNeverWritableByOthers) {
  // With mask 022 a folder is 0775 & ~022 = 0755 and a file 0664 & ~022 = 0644; with 077 both lose
  // every group and other bit.
  for (const mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    TempFolder temp;
    ScopedUmask scope(mask);
    const FolderHandle top = FolderHandle::Open(temp.Path("made/install"), true);
    ASSERT_TRUE(top.valid());
    const FolderHandle data = top.Descend("data", true);
    ASSERT_TRUE(data.valid());
    const int fd = data.CreateNewFile("file", platform::kSharedFileMode);
    ASSERT_GE(fd, 0);
    close(fd);
    const mode_t expected_folder = 0775 & ~mask, expected_file = 0664 & ~mask;
    EXPECT_EQ(PermissionBits(temp.Path("made")), expected_folder);
    EXPECT_EQ(PermissionBits(temp.Path("made/install")), expected_folder);
    EXPECT_EQ(PermissionBits(temp.Path("made/install/data")), expected_folder);
    EXPECT_EQ(PermissionBits(temp.Path("made/install/data/file")), expected_file);
  }
}

TEST(FolderHandle, ANewFileReplacesALinkInsteadOfWritingThroughIt) {
  TempFolder temp;
  temp.WriteFile("victim.txt", "the player's");
  fs::create_directory(temp.Path("folder"));
  fs::create_symlink(temp.Path("victim.txt"), temp.Path("folder/name"));
  fs::create_directory(temp.Path("folder/sub"));
  const FolderHandle folder = FolderHandle::Open(temp.Path("folder"), false);

  // The link at "name" is replaced by a regular file, so victim.txt keeps its text; a folder at a
  // name is refused instead of removed.
  const int fd = folder.CreateNewFile("name", 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(ReadFileBytes(temp.Path("victim.txt")), "the player's");
  EXPECT_FALSE(fs::is_symlink(temp.Path("folder/name")));
  EXPECT_EQ(ReadFileBytes(temp.Path("folder/name")), "new");
  EXPECT_LT(folder.CreateNewFile("sub", 0600), 0) << "a folder is not deleted for a file";
  EXPECT_TRUE(fs::is_directory(temp.Path("folder/sub")));
}

TEST(FolderHandle, OnlyAFileOfTheUsersOwnWithOneNameIsOpened) {
  TempFolder temp;
  temp.WriteFile("victim.txt", "the player's");
  temp.WriteFile("folder/own", "own");
  fs::create_symlink(temp.Path("victim.txt"), temp.Path("folder/symlink"));
  fs::create_hard_link(temp.Path("victim.txt"), temp.Path("folder/hardlink"));
  ASSERT_EQ(mkfifo(temp.Path("folder/pipe").c_str(), 0600), 0);
  fs::create_directory(temp.Path("folder/sub"));
  const FolderHandle folder = FolderHandle::Open(temp.Path("folder"), false);

  platform::EntryFacts facts;
  const int fd = folder.OpenOwnFile("own", FolderHandle::Access::kAppend, &facts);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(facts.size, 3u);
  ASSERT_EQ(write(fd, "+", 1), 1);
  close(fd);
  EXPECT_EQ(ReadFileBytes(temp.Path("folder/own")), "own+");

  // The hard link is refused because victim.txt then has two names; the link, FIFO, folder and
  // missing name fail for read and append alike.
  for (const char* name : {"symlink", "hardlink", "pipe", "sub", "missing"}) {
    for (const auto access : {FolderHandle::Access::kRead, FolderHandle::Access::kAppend}) {
      EXPECT_LT(folder.OpenOwnFile(name, access), 0) << name;
    }
  }
  EXPECT_EQ(ReadFileBytes(temp.Path("victim.txt")), "the player's");
  // SetFileMode does not follow the link either: victim.txt keeps the same bits as an ordinary
  // file made the same way.
  EXPECT_FALSE(folder.SetFileMode("symlink", 0777));
  EXPECT_EQ(PermissionBits(temp.Path("victim.txt")) & 0777, PermissionBits(temp.Path("folder/own")) & 0777);
}

TEST(FolderHandle, RenamesBetweenFoldersWithoutFollowingALinkAtTheTarget) {
  TempFolder temp;
  temp.WriteFile("victim.txt", "the player's");
  temp.WriteFile("from/file", "moved");
  fs::create_directory(temp.Path("to"));
  fs::create_symlink(temp.Path("victim.txt"), temp.Path("to/file"));
  const FolderHandle from = FolderHandle::Open(temp.Path("from"), false);
  const FolderHandle to = FolderHandle::Open(temp.Path("to"), false);

  // The moved file replaces the link at to/file instead of writing through it; the second rename
  // finds no source and leaves errno at ENOENT.
  ASSERT_TRUE(from.Rename("file", to, "file"));
  EXPECT_EQ(ReadFileBytes(temp.Path("to/file")), "moved");
  EXPECT_FALSE(fs::is_symlink(temp.Path("to/file")));
  EXPECT_EQ(ReadFileBytes(temp.Path("victim.txt")), "the player's");
  EXPECT_FALSE(from.Rename("file", to, "again"));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
