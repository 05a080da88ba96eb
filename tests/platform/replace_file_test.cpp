#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("replace_file_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path folder_;
};

TEST_F(ReplaceFileTest, ReplacedFileKeepsItsModeAndLinksAreWrittenThrough) {
  const fs::path file = folder_ / "config.xml";
  std::ofstream(file) << "old content that is longer";
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const fs::path link = folder_ / "link.xml";
  fs::create_symlink(file, link);

  ASSERT_TRUE(platform::ReplaceFileContent(link.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(file), "new");
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  const fs::path fresh = folder_ / "fresh.xml";
  const mode_t mask = umask(022);
  ASSERT_TRUE(platform::ReplaceFileContent(fresh.string(), ""));
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(Contents(fresh), "");
}

}  // namespace
