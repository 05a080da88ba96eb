/*
 * Tests the framework path helpers against the running executable and a temporary folder created
 * under its folder. The tests show that relative paths resolve against the executable's folder
 * rather than the working directory, and that results are capped at 259 characters. On failure the
 * output argument is left as it was. Folders the helpers create get mode 0775 minus the umask.
 */
#include "framework/path/path_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "platform/executable_path.h"
#include "platform/file_version.h"

using namespace framework;

namespace {

namespace fs = std::filesystem;

// A folder below the executable's folder, so relative paths reach it.
class PathHelpersTest : public ::testing::Test {
 protected:
  // folder_ is declared first, so it exists before relative_ and absolute_ are initialised from
  // it; reordering these members would read an unbuilt folder.
  TempFolder folder_{platform::ExecutableDir()};
  // Only the folder's own name, which reaches it because it sits directly in the executable's
  // folder.
  const std::string relative_ = fs::path(folder_.path()).filename().string();
  const std::string& absolute_ = folder_.path();
};

TEST(PathHelpersQueryTest, ReportsTheRunningExecutable) {
  std::string exe = platform::ExecutablePath();
  EXPECT_EQ(GetExeDir(), platform::ExecutableDir());
  EXPECT_EQ(GetExeFolder(), platform::ExecutableDir());
  EXPECT_EQ(GetModulePath(), exe);
  // The file-name part keeps its leading slash.
  EXPECT_EQ(GetModuleFileNamePart(), "/" + platform::ExecutableFileName());
  std::string folder;
  ASSERT_TRUE(GetModuleDir(folder));
  EXPECT_EQ(folder, platform::ExecutableDir());
}

TEST(GetAbsolutePathTest, KeepsAbsolutePathsAndJoinsOthersToTheExecutableFolder) {
  const std::string exe_dir = GetExeDir();
  struct Case {
    const char* source;
    std::string expected;
  };
  const Case cases[] = {
      {"/var/x.xml", "/var/x.xml"},
      {"Logs/x", exe_dir + "/Logs/x"},
      {"D:x.xml", exe_dir + "/D:x.xml"},  // a colon means nothing on this system
      {"", exe_dir + "/"},
  };
  for (const Case& c : cases) {
    std::string destination;
    EXPECT_TRUE(GetAbsolutePath(c.source, destination)) << c.source;
    EXPECT_EQ(destination, c.expected);
  }
  std::string destination = "old";
  EXPECT_FALSE(GetAbsolutePath(nullptr, destination));
  // "/" plus 259 letters is 260 characters, one past the limit.
  EXPECT_FALSE(GetAbsolutePath(("/" + std::string(259, 'a')).c_str(), destination));
  EXPECT_EQ(destination, "old");
}

TEST(GetAbsolutePathTest, FailsInsteadOfCuttingAJoinedPathThatDoesNotFit) {
  // Worked example: for a folder "/opt/t" (6 characters), room is 252, so 6 + 1 + 252 = 259 is
  // accepted and 253 letters makes 260, which is refused. The folder is ASCII, so bytes and
  // characters match.
  const size_t room = 259 - GetExeDir().size() - 1;  // the folder is ASCII here
  ASSERT_GT(room, 1u);
  std::string destination;
  ASSERT_TRUE(GetAbsolutePath(std::string(room, 'a').c_str(), destination));
  EXPECT_EQ(destination.size(), 259u);

  destination = "old";
  EXPECT_FALSE(GetAbsolutePath(std::string(room + 1, 'a').c_str(), destination));
  EXPECT_EQ(destination, "old");
  // Nor may anything built on it act on the cut path.
  EXPECT_FALSE(FileExists(std::string(room + 1, 'a')));
  EXPECT_FALSE(CreateDirRecursive(std::string(room + 1, 'a')));
}

TEST(GetParentDirTest, CutsTheAbsoluteFormBeforeItsLastSlash) {
  struct Case {
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b"},
      {"/a/b/", "/a/b"},
      {"/a", "/"},
      {"x.xml", GetExeDir()},
      {"Logs/x", GetExeDir() + "/Logs"},
  };
  for (const Case& c : cases) {
    std::string destination;
    EXPECT_TRUE(GetParentDir(c.path, destination)) << c.path;
    EXPECT_EQ(destination, c.expected);
  }
  std::string destination = "old";
  EXPECT_FALSE(GetParentDir(nullptr, destination));
  EXPECT_EQ(destination, "old");
}

TEST_F(PathHelpersTest, ExistenceIsTestedAgainstTheExecutableFolder) {
  folder_.WriteFile("file", "x");
  EXPECT_TRUE(FileExists(relative_ + "/file"));
  EXPECT_TRUE(FileExists(absolute_ + "/file"));
  EXPECT_TRUE(FileExists(relative_));  // folders count too
  EXPECT_FALSE(FileExists(relative_ + "/missing"));
  // An empty name joins to the executable's folder, which exists. PathExists below does not
  // resolve this way and refuses the empty string.
  EXPECT_TRUE(FileExists(""));  // the executable's folder itself

  EXPECT_TRUE(PathExists((relative_ + "/file").c_str()));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(PathExists(nullptr));
}

TEST_F(PathHelpersTest, CreateDirRecursiveMakesEveryMissingParent) {
  EXPECT_TRUE(CreateDirRecursive(relative_ + "/a/b/c"));
  EXPECT_TRUE(fs::is_directory(absolute_ + "/a/b/c"));
  EXPECT_TRUE(CreateDirRecursive(absolute_ + "/a/b/c"));  // exists already

  folder_.WriteFile("file", "x");
  // A plain file where a parent folder should be makes the call fail, and nothing is created below
  // it.
  EXPECT_FALSE(CreateDirRecursive(relative_ + "/file/sub"));  // a file in a parent's place
  EXPECT_FALSE(fs::exists(absolute_ + "/file/sub"));
}

TEST_F(PathHelpersTest, CreateDirForPathCreatesTheFoldersButNotTheFile) {
  EXPECT_TRUE(CreateDirForPath((relative_ + "/d/e/name.txt").c_str()));
  EXPECT_TRUE(fs::is_directory(absolute_ + "/d/e"));
  EXPECT_FALSE(fs::exists(absolute_ + "/d/e/name.txt"));

  // These characters are legal in Linux names, yet the helper refuses them.
  for (const char* bad : {"<", ">", "\"", "|", "*", "?"}) {
    std::string path = relative_ + "/bad" + bad + "/name.txt";
    EXPECT_FALSE(CreateDirForPath(path.c_str())) << bad;
  }
  // Only "d" from the first call exists, so none of the refused paths created a folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(absolute_), fs::directory_iterator()), 1);
  EXPECT_FALSE(CreateDirForPath(""));
  EXPECT_FALSE(CreateDirForPath(nullptr));
}

TEST(ReplaceFileNameTest, ReplacesTheLastComponent) {
  struct Case {
    const char* path;
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"/a/b/prog", "LogConfig.ini", "/a/b/LogConfig.ini"},
      {"/a/b/", "x", "/a/b/x"},
      {"prog", "x", "prog/x"},
      {"", "x", "/x"},
  };
  for (const Case& c : cases) {
    std::string destination;
    EXPECT_TRUE(ReplaceFileName(c.path, c.name, destination)) << c.path;
    EXPECT_EQ(destination, c.expected);
  }
  std::string destination = "old";
  EXPECT_FALSE(ReplaceFileName(nullptr, "x", destination));
  EXPECT_FALSE(ReplaceFileName("/a", nullptr, destination));
  EXPECT_EQ(destination, "old");
}

TEST(JoinPathTest, JoinsWithExactlyOneSlash) {
  struct Case {
    std::string a, b, expected;
  };
  // As the cases show, at most one slash is dropped from the end of a and one from the start of b,
  // and a single slash joins them. An empty a adds no slash.
  const Case cases[] = {
      {"/a/", "/b", "/a/b"}, {"/a", "b", "/a/b"},   {"", "b", "b"},
      {"/a/", "b", "/a/b"},  {"/a", "/b", "/a/b"},  {"/a", "", "/a/"},
      {"/a//", "/b", "/a//b"},  // only one slash is taken off
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(TrimTrailingSlashesTest, RemovesEveryTrailingSlash) {
  EXPECT_EQ(TrimTrailingSlashes("/a///"), "/a");
  EXPECT_EQ(TrimTrailingSlashes("/a/b"), "/a/b");
  // A path made only of slashes trims to the empty string.
  EXPECT_EQ(TrimTrailingSlashes("//"), "");
  EXPECT_EQ(TrimTrailingSlashes(""), "");
}

TEST_F(PathHelpersTest, CreateFoldersStopsBeforeTheLastComponent) {
  CreateFolders(absolute_ + "/f/g/name");
  EXPECT_TRUE(fs::is_directory(absolute_ + "/f/g"));
  EXPECT_FALSE(fs::exists(absolute_ + "/f/g/name"));

  // With a trailing slash the last component is empty, so every named folder is created.
  CreateFolders(absolute_ + "/h/i/");
  EXPECT_TRUE(fs::is_directory(absolute_ + "/h/i"));

  folder_.WriteFile("file", "x");
  CreateFolders(absolute_ + "/file/j/name");  // fails quietly
  EXPECT_FALSE(fs::exists(absolute_ + "/file/j"));
}

// The install folder is made by CreateDirForPath: whatever the umask, no
// other user may write into a folder the program makes.
TEST_F(PathHelpersTest, FoldersItMakesAreNeverWritableByOthers) {
  // Expected modes: umask 0 gives 0775 rather than 0777, 002 gives 0775, and 027 gives 0750.
  for (const mode_t mask : {mode_t{0}, mode_t{002}, mode_t{027}}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const std::string top = absolute_ + "/umask-" + std::to_string(mask);
    const mode_t old_mask = umask(mask);
    EXPECT_TRUE(CreateDirRecursive(top + "/recursive"));
    EXPECT_TRUE(CreateDirForPath((top + "/for-path/name").c_str()));
    CreateFolders(top + "/folders/name");
    // The umask is restored before any ASSERT can return, so a failure does not leak the changed
    // mask into later tests.
    umask(old_mask);
    // The empty suffix checks `top` itself, which each helper creates as a missing parent.
    for (const char* made : {"", "/recursive", "/for-path", "/folders"}) {
      struct stat status {};
      ASSERT_EQ(stat((top + made).c_str(), &status), 0) << made;
      EXPECT_EQ(status.st_mode & 07777, 0775 & ~mask) << made;
    }
  }
}

TEST_F(PathHelpersTest, GetFileSize64ReportsFilesOnly) {
  uint64_t size = 7;
  folder_.WriteFile("small", std::string(1234, 'x'));
  EXPECT_TRUE(GetFileSize64(absolute_ + "/small", size));
  EXPECT_EQ(size, 1234u);

  // Sizes beyond 32 bits come through whole (a sparse file takes no space).
  const uint64_t large = (uint64_t{5} << 30) + 3;
  folder_.WriteFile("large", "");
  fs::resize_file(absolute_ + "/large", large);
  EXPECT_TRUE(GetFileSize64(absolute_ + "/large", size));
  EXPECT_EQ(size, large);

  size = 7;
  // A folder is refused like a missing file, and `size` keeps its 7.
  EXPECT_FALSE(GetFileSize64(absolute_, size));
  EXPECT_FALSE(GetFileSize64(absolute_ + "/missing", size));
  EXPECT_EQ(size, 7u);
}

TEST(GetFileVersionTest, ReadsTheEmbeddedVersion) {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  ASSERT_TRUE(GetFileVersion(platform::ExecutablePath(), major, minor, build, revision));
  platform::FileVersion own = platform::OwnVersion();
  EXPECT_EQ(major, own.major);
  EXPECT_EQ(minor, own.minor);
  EXPECT_EQ(build, own.build);
  EXPECT_EQ(revision, own.revision);

  // /bin/sh exists but carries no embedded version.
  EXPECT_FALSE(GetFileVersion("/bin/sh", major, minor, build, revision));
  EXPECT_FALSE(GetFileVersion("/nonexistent", major, minor, build, revision));
  EXPECT_FALSE(GetFileVersion("/" + std::string(259, 'a'), major, minor, build, revision));
}

}  // namespace
