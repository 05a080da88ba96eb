#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

}  // namespace
