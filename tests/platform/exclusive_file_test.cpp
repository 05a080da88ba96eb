/*
 * Checks that a file made by CreateExclusiveFile stays with its writer until CloseExclusiveFile.
 * While it is open, a second create and DeleteFileUnlessLocked both fail and leave the content
 * alone. Once closed, creating it again starts it empty and deleting succeeds. Creation also fails
 * under a missing folder or where a folder holds the name.
 */
#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class ExclusiveFileTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  const fs::path folder_ = temp_.path();
};

TEST_F(ExclusiveFileTest, TheWriterKeepsItsFileUntilItClosesIt) {
  const std::string path = temp_.Path("a.log");
  platform::FileHandle writer = platform::CreateExclusiveFile(path);
  ASSERT_NE(writer, platform::kInvalidFileHandle);
  ASSERT_TRUE(platform::WriteFileBytes(writer, "kept", 4));

  // Another opener (here: another open of the same process) neither gets the
  // file nor empties it, nor deletes it.
  EXPECT_EQ(platform::CreateExclusiveFile(path), platform::kInvalidFileHandle);
  EXPECT_FALSE(platform::DeleteFileUnlessLocked(path));
  EXPECT_EQ(ReadFileBytes(path), "kept");

  // SeekFileToEnd reports a failure code through error; the write then lands after the four bytes
  // already there, giving "kept!".
  int error = 0;
  ASSERT_TRUE(platform::SeekFileToEnd(writer, &error));
  ASSERT_TRUE(platform::WriteFileBytes(writer, "!", 1));
  platform::CloseExclusiveFile(writer);
  EXPECT_EQ(ReadFileBytes(path), "kept!");

  // Once closed, the file is free: created again it starts empty.
  platform::FileHandle again = platform::CreateExclusiveFile(path);
  ASSERT_NE(again, platform::kInvalidFileHandle);
  EXPECT_EQ(ReadFileBytes(path), "");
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
