#include "platform/mount_points.h"

#include <gtest/gtest.h>

#include "platform/trash_folders.h"

namespace {

TEST(MountPointsTest, TheMountTableIsReadWithOptionalFieldsAndEscapes) {
  const std::string text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "24 22 8:17 / /media/My\\040Disk rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
      "broken line\n"
      "25 22 0:40 / /srv/share rw - nfs4 server:/export rw\n"
      "26 22 0:41 / /no/type rw shared:9\n";
  const std::vector<platform::MountPoint> mounts = platform::ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0].path, "/");
  EXPECT_EQ(mounts[0].fs_type, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/sda2");
  EXPECT_EQ(mounts[1].fs_type, "proc");
  EXPECT_EQ(mounts[2].path, "/media/My Disk");
  EXPECT_EQ(mounts[2].source, "/dev/sdb1");
  EXPECT_EQ(mounts[3].source, "server:/export");
  EXPECT_FALSE(platform::IsBlockDeviceMount(mounts[1]));
  EXPECT_FALSE(platform::IsBlockDeviceMount(mounts[3]));
}

// Only an absolute path without a NUL is a mount point of the kernel's table;
// a line with any other (a field too many before it, an escaped NUL) is
// skipped, as every malformed line is.
TEST(MountPointsTest, LinesWhoseMountPointIsNoAbsolutePathAreSkipped) {
  const struct {
    const char* line;
    bool kept;
  } cases[] = {
      {"23 22 0:222 1 8:21 / /proc rw - proc proc rw\n", false},  // a field too many: the mount point reads "8:21"
      {"30 22 0:50 / media rw - tmpfs tmpfs rw\n", false},
      {"31 22 0:51 / \\057srv rw - tmpfs tmpfs rw\n", true},  // an escaped '/' counts as one
      {"32 22 0:52 / /srv\\000/x rw - tmpfs tmpfs rw\n", false},
  };
  std::string table;
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ParseMountInfo(c.line).size(), c.kept ? 1u : 0u) << c.line;
    table += c.line;
  }
  // The lines around a skipped one are still read.
  const std::vector<platform::MountPoint> mounts = platform::ParseMountInfo(
      "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n" + table + "33 22 0:53 / /run rw - tmpfs tmpfs rw");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].path, "/");
  EXPECT_EQ(mounts[1].path, "/srv");
  EXPECT_EQ(mounts[2].path, "/run");
}

TEST(TrashFoldersTest, TheUsersTrashAndTrashFoldersAtMountPointsCount) {
  const std::vector<std::string> mounts = {"/", "/media/disk"};
  const struct {
    const char* path;
    bool in_trash;
  } rows[] = {
      {"/home/u/.local/share/Trash", true},
      {"/home/u/.local/share/Trash/files/game", true},
      {"/home/u/.local/share/Trashcan/game", false},
      {"/.Trash-1000/files/game", true},
      {"/.Trash-1001/files/game", false},
      {"/media/disk/.Trash/1000/files", true},
      {"/media/disk/sub/.Trash/game", false},
      {"/media/disk/games", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::IsInTrashFolder(row.path, "/home/u/.local/share/Trash", mounts, 1000), row.in_trash)
        << row.path;
  }
}

}  // namespace
