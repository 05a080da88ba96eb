#include "platform/make_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

mode_t PermissionBits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// What stands in the way decides the answer; every missing folder on the way
// is made with the mode asked for, and one that was there keeps its own.
TEST(MakeFoldersTest, MakesWhatIsMissingAndSaysWhetherTheFolderIsThere) {
  struct Case {
    const char* name;
    std::string path;  // below the case's own folder
    bool made;
  };
  const Case cases[] = {
      {"nothing there", "a/b/c", true},
      {"the folder exists", "old", true},
      {"below an existing folder", "old/new/newer", true},
      {"a trailing slash", "a/b/", true},
      {"through a link to a folder", "link/new", true},
      {"a file in its place", "file", false},
      {"a file on the way", "file/new", false},
  };
  const mode_t old_mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    fs::create_directory(temp.Path("old"));
    fs::permissions(temp.Path("old"), fs::perms(0755));
    fs::create_directory_symlink(temp.Path("old"), temp.Path("link"));
    temp.WriteFile("file", "x");
    EXPECT_EQ(platform::MakeFolders(temp.Path(c.path), 0750), c.made);
    EXPECT_EQ(fs::is_directory(temp.Path(c.path)), c.made);
    EXPECT_EQ(PermissionBits(temp.Path("old")), 0755u);
    if (fs::exists(temp.Path("a"))) {
      EXPECT_EQ(PermissionBits(temp.Path("a")), 0750u);
      EXPECT_EQ(PermissionBits(temp.Path("a/b")), 0750u);
    }
  }
  umask(old_mask);
}

}  // namespace
