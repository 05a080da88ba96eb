#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ReplaceFileTest, ReplacedFileKeepsItsModeAndLinksAreWrittenThrough) {
  const TempFolder temp;
  const fs::path file = temp.Path("config.xml");
  temp.WriteFile("config.xml", "old content that is longer");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const fs::path link = temp.Path("link.xml");
  fs::create_symlink(file, link);

  ASSERT_TRUE(platform::ReplaceFileContent(link.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(file), "new");
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  const fs::path fresh = temp.Path("fresh.xml");
  const mode_t mask = umask(022);
  ASSERT_TRUE(platform::ReplaceFileContent(fresh.string(), ""));
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFileBytes(fresh), "");
}

TEST(ReplaceFileTest, ANewFileGetsTheModeAskedFor) {
  const TempFolder temp;
  const mode_t mask = umask(022);
  ASSERT_TRUE(platform::ReplaceFileContent(temp.Path("private.json"), "{}", 0600));
  ASSERT_TRUE(platform::ReplaceFileContent(temp.Path("shared.json"), "{}", 0664));
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(temp.Path("private.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(temp.Path("shared.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);  // the umask still applies

  // An existing file keeps its own mode, whatever a new one would get.
  ASSERT_EQ(chmod(temp.Path("shared.json").c_str(), 0640), 0);
  ASSERT_TRUE(platform::ReplaceFileContent(temp.Path("shared.json"), "[]", 0600));
  ASSERT_EQ(stat(temp.Path("shared.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Files the program writes without asking for a mode (the promote-id file,
// the launcher's registry file) are never writable by every user.
TEST(ReplaceFileTest, ByDefaultANewFileIsNeverWritableByOthers) {
  const TempFolder temp;
  const mode_t mask = umask(0);
  const bool written = platform::ReplaceFileContent(temp.Path("default.txt"), "x");
  umask(mask);
  ASSERT_TRUE(written);
  struct stat status;
  ASSERT_EQ(stat(temp.Path("default.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
}

TEST(ReplaceFileTest, AFailureSaysWhichStepFailedAndWhy) {
  const TempFolder temp;
  temp.WriteFile("folder/inside", "x");
  struct Case {
    std::string path;
    platform::ReplaceFileError::Step step;
    int system_error;
    const char* description;
  };
  using Step = platform::ReplaceFileError::Step;
  const Case cases[] = {
      {temp.Path("missing/file"), Step::kCreateTemporary, ENOENT,
       "creating the temporary file: No such file or directory"},
      {temp.Path("folder"), Step::kTargetIsFolder, EISDIR, "the target is a folder: Is a directory"},
      {"/dev/full", Step::kWriteInPlace, ENOSPC, "writing the target in place: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::ReplaceFileError error;
    EXPECT_FALSE(platform::ReplaceFileContent(c.path, "content", 0666, &error));
    EXPECT_EQ(error.step, c.step);
    EXPECT_EQ(error.system_error, c.system_error);
    EXPECT_EQ(platform::DescribeReplaceFileError(error), c.description);
  }
  EXPECT_EQ(ReadFileBytes(temp.Path("folder/inside")), "x");

  platform::ReplaceFileError error{Step::kRename, EACCES};
  EXPECT_TRUE(platform::ReplaceFileContent(temp.Path("fine"), "content", 0666, &error));
  EXPECT_EQ(error.step, Step::kNone);  // a success clears an earlier failure
}

// A pid that no process has any more: a child that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A writer that ended between its write and its rename leaves its temporary
// file behind; the next replacement removes it, and nothing else.
TEST(ReplaceFileTest, TemporaryFilesOfEndedWritersAreSweptAndNothingElse) {
  const TempFolder temp;
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getppid());
  const std::string own = std::to_string(getpid());
  temp.WriteFile("store.json", "old");
  const std::set<std::string> kept = {
      "store.json",
      "store.json.tmp." + running + ".0",  // its writer may still rename it
      "store.json.tmp." + own + ".99",     // another thread of ours is writing it
      "store.json.tmp." + ended,           // not a name we give
      "store.json.tmp." + ended + ".x",
      "store.json.tmp.x" + ended + ".0",
      "store.json.tmp.." + ended + ".0",
      "other.json.tmp." + ended + ".0",    // another target's
      "store.json.tmp." + ended + ".2",    // a link, not a file of ours
  };
  for (const std::string& name : kept) {
    if (name.back() == '2') {
      fs::create_symlink(temp.Path("store.json"), temp.Path(name));
    } else if (name != "store.json") {
      temp.WriteFile(name, "kept");
    }
  }
  temp.WriteFile("store.json.tmp." + ended + ".0", "half a docu");
  temp.WriteFile("store.json.tmp." + ended + ".17", "");

  ASSERT_TRUE(platform::ReplaceFileContent(temp.Path("store.json"), "new"));
  EXPECT_EQ(Entries(temp.path()), kept);
  EXPECT_EQ(ReadFileBytes(temp.Path("store.json")), "new");
}

}  // namespace
