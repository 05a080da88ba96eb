/*
 * Tests WriteFileEnciphered and ReadFileDeciphered in a temporary folder: round trips with and
 * without the enciphered flag, the default key derived from key material, empty and unreadable
 * files, and writes that fail outright or are cut short. Write tests count folder entries to show
 * no extra file survives, and failing reads must leave the output string as it was. A fixed test
 * key keeps results independent of the build's own key material.
 */
#include "framework/crypto/enciphered_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "framework/crypto/key_material.h"

using namespace framework;

namespace {

namespace fs = std::filesystem;

// Sixteen printable bytes fill every key position.
const TeaKey kTestKey = {'t', 'e', 's', 't', '-', 'k', 'e', 'y',
                         '-', 'o', 'f', '-', '1', '6', 'b', '!'};

class EncipheredFileTest : public ::testing::Test {
 protected:
  // Counts every entry in the folder; tests expect only what they created, so any leftover file
  // raises the count.
  size_t EntriesInFolder() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  TempFolder folder_;
};

TEST_F(EncipheredFileTest, RoundTripsEncipheredAndPlainText) {
  const std::string path = folder_.Path("Quilldrop.xml");
  const std::string text = "<?xml version=\"1.0\" ?>\n<Quilldrop>\xC3\xA9</Quilldrop>\n";

  ASSERT_TRUE(WriteFileEnciphered(path, text, true, kTestKey));
  const std::string stored = ReadFileBytes(path);
  // The stored size must match TeaEncipheredLength and the plain word must not appear, showing the
  // bytes were enciphered.
  EXPECT_EQ(stored.size(), TeaEncipheredLength(text.size()));
  EXPECT_EQ(stored.find("Quilldrop"), std::string::npos);
  std::string read;
  ASSERT_TRUE(ReadFileDeciphered(path, true, read, kTestKey));
  EXPECT_EQ(read, text);
  // With the flag off, the read hands back the file bytes unchanged, cipher or not.
  ASSERT_TRUE(ReadFileDeciphered(path, false, read, kTestKey));
  EXPECT_EQ(read, stored) << "without the flag the cipher bytes come back as they are";

  ASSERT_TRUE(WriteFileEnciphered(path, text, false, kTestKey));
  EXPECT_EQ(ReadFileBytes(path), text);
  read = "untouched";
  // Plain XML fails to decipher, and the output keeps "untouched", so a failed read never
  // overwrites it.
  EXPECT_FALSE(ReadFileDeciphered(path, true, read, kTestKey)) << "plain XML read as enciphered";
  EXPECT_EQ(read, "untouched");
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(EncipheredFileTest, BuildKeyIsTheFirstSixteenBytesOfTheKeyMaterial) {
  const std::string path = folder_.Path("Local.xml");
  // With no key given, the write uses the default key; reading back with the key derived from
  // KeyMaterialSetting and with no key must both succeed.
  ASSERT_TRUE(WriteFileEnciphered(path, "<a/>", true));
  std::string read;
  ASSERT_TRUE(ReadFileDeciphered(path, true, read, TeaKeyFromMaterial(KeyMaterialSetting())));
  EXPECT_EQ(read, "<a/>");
  ASSERT_TRUE(ReadFileDeciphered(path, true, read));
  EXPECT_EQ(read, "<a/>");

  // Material shorter than the key is zero-filled: "abc" gives 'c' at index 2 and 0 at index 3;
  // longer material keeps only its first sixteen bytes, so index 15 is 'f'.
  const TeaKey short_material = TeaKeyFromMaterial("abc");
  EXPECT_EQ(short_material[2], 'c');
  EXPECT_EQ(short_material[3], 0);
  EXPECT_EQ(TeaKeyFromMaterial("0123456789abcdefXYZ")[15], 'f');
}

TEST_F(EncipheredFileTest, EmptyFileIsEmptyTextAndMissingFileFails) {
  const std::string path = folder_.Path("empty.xml");
  // An empty file reads as empty text in both modes, even when deciphering.
  folder_.WriteFile("empty.xml", "");
  for (bool enciphered : {false, true}) {
    std::string read = "old";
    EXPECT_TRUE(ReadFileDeciphered(path, enciphered, read, kTestKey));
    EXPECT_EQ(read, "");
  }
  // Both a missing file and a folder path fail to read.
  for (const std::string& unreadable : {folder_.Path("missing.xml"), folder_.path()}) {
    std::string read = "old";
    EXPECT_FALSE(ReadFileDeciphered(unreadable, false, read, kTestKey)) << unreadable;
    EXPECT_EQ(read, "old");
  }
}

TEST_F(EncipheredFileTest, FailedWritesReportFalseAndChangeNothing) {
  fs::create_directory(folder_.Path("taken"));
  folder_.WriteFile("taken/inside", "keep");
  const std::string missing_folder = folder_.Path("no-such-folder/Quilldrop.xml");
  for (bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    // Each failure mode is tried in both modes: a missing parent folder is not created, a
    // directory in the way keeps its contents, and /dev/full accepts the open but fails the write.
    EXPECT_FALSE(WriteFileEnciphered(missing_folder, "<a/>", enciphered, kTestKey));
    EXPECT_FALSE(fs::exists(folder_.Path("no-such-folder")));
    EXPECT_FALSE(WriteFileEnciphered(folder_.Path("taken"), "<a/>", enciphered, kTestKey));
    EXPECT_TRUE(fs::is_directory(folder_.Path("taken")));
    EXPECT_EQ(ReadFileBytes(folder_.Path("taken/inside")), "keep");
    EXPECT_FALSE(WriteFileEnciphered("/dev/full", "<a/>", enciphered, kTestKey));
    // The one expected entry is the "taken" folder.
    EXPECT_EQ(EntriesInFolder(), 1u) << "no temporary file is left behind";
  }
}

// A write that runs out of room half-way (here the file size limit, as a full
// disk would) must leave the previous configuration whole.
TEST_F(EncipheredFileTest, WriteCutShortKeepsThePreviousFile) {
  const std::string path = folder_.Path("Quilldrop.xml");
  const std::string old_text =
      "<Quilldrop><Skiffet><RetryTimes>3</RetryTimes></Skiffet></Quilldrop>";
  ASSERT_TRUE(WriteFileEnciphered(path, old_text, true, kTestKey));
  const std::string old_bytes = ReadFileBytes(path);

  // The size limit and the ignored SIGXFSZ are set only in the child; with the signal ignored, a
  // write past the limit fails with an error instead of killing the process, so exit code 0 means
  // the write reported failure.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // A 40-byte limit is far below the enciphered size of 4000 bytes of text.
    const rlimit limit = {40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = WriteFileEnciphered(path, std::string(4000, 'n'), true, kTestKey);
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write reported success";
  // The target still holds the old bytes and the folder holds only it, so the cut write neither
  // replaced the file nor left a partial one.
  EXPECT_EQ(ReadFileBytes(path), old_bytes);
  EXPECT_EQ(EntriesInFolder(), 1u);
  std::string read;
  ASSERT_TRUE(ReadFileDeciphered(path, true, read, kTestKey));
  EXPECT_EQ(read, old_text);
}

}  // namespace
