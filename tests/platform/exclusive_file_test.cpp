#include "platform/exclusive_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ExclusiveFileTest : public ::testing::Test {
 protected:
  ExclusiveFileTest() {
    std::string pattern = (fs::temp_directory_path() / "orbweld_exclusive_XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~ExclusiveFileTest() override { fs::remove_all(folder_); }

  std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  fs::path folder_;
};

TEST_F(ExclusiveFileTest, TheWriterKeepsItsFileUntilItClosesIt) {
  const std::string path = (folder_ / "a.log").string();
  platform::FileHandle writer = platform::CreateExclusiveFile(path);
  ASSERT_NE(writer, platform::kInvalidFileHandle);
  ASSERT_TRUE(platform::WriteFileBytes(writer, "kept", 4));

  // Another opener (here: another open of the same process) neither gets the
  // file nor empties it, nor deletes it.
  EXPECT_EQ(platform::CreateExclusiveFile(path), platform::kInvalidFileHandle);
  EXPECT_FALSE(platform::DeleteFileUnlessLocked(path));
  EXPECT_EQ(Content(path), "kept");

  int error = 0;
  ASSERT_TRUE(platform::SeekFileToEnd(writer, &error));
  ASSERT_TRUE(platform::WriteFileBytes(writer, "!", 1));
  platform::CloseExclusiveFile(writer);
  EXPECT_EQ(Content(path), "kept!");

  // Once closed, the file is free: created again it starts empty.
  platform::FileHandle again = platform::CreateExclusiveFile(path);
  ASSERT_NE(again, platform::kInvalidFileHandle);
  EXPECT_EQ(Content(path), "");
  platform::CloseExclusiveFile(again);
  EXPECT_TRUE(platform::DeleteFileUnlessLocked(path));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ExclusiveFileTest, CreationFailsWhereNoFileCanBe) {
  fs::create_directories(folder_ / "folder");
  for (const fs::path& path : {folder_ / "missing" / "a.log", folder_ / "folder"}) {
    EXPECT_EQ(platform::CreateExclusiveFile(path.string()), platform::kInvalidFileHandle) << path;
  }
}

}  // namespace
