/*
 * Tests the installed-files record, a header line followed by one text line per installed file,
 * kept under the staging folder. InstalledRecordLine and ParseInstalledRecord must round-trip,
 * keep a fixed line layout, and skip any malformed or cut line. IsStillInPlace compares a recorded
 * file with the file's facts on disk. InstalledRecord's Load, Append, Find and Close then run over
 * a real staging folder across sessions, including a cut last line and a record under another
 * header.
 */
#include "engine/installed_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"

namespace {

using engine::FileRoot;
using engine::InstalledFile;

// Two valid digests that differ only in the last digit, so a Find that compares digests tells them
// apart.
const std::string kShaA = std::string(64, 'a'), kShaB = std::string(63, 'b') + "c";

// The fixed inode and modification time make every written line predictable; a helper that returns
// a value cannot use ASSERT, so a digest that fails to read is reported with EXPECT.
InstalledFile Installed(FileRoot root, std::string path, uint64_t size, const std::string& sha256) {
  InstalledFile file;
  file.root = root;
  file.path = std::move(path);
  file.size = size;
  EXPECT_TRUE(engine::ReadSha256Text(sha256, file.sha256)) << sha256;
  file.inode = 1234567;
  file.modified_ns = 1700000000123456789;
  return file;
}

// Stored and uncompressed sizes are set equal; Find matches such an entry on root, path, size and
// digest, as the session test shows by changing each one in turn.
engine::FileEntry Listed(FileRoot root, std::string path, uint64_t size, const std::string& sha256) {
  engine::FileEntry entry;
  entry.root = root;
  entry.path = std::move(path);
  entry.size = entry.uncompressed_size = size;
  EXPECT_TRUE(engine::ReadSha256Text(sha256, entry.sha256)) << sha256;
  return entry;
}

// The header line and then each file's line, which is exactly the record's text; it also serves as
// the expected bytes when a foreign record is replaced.
std::string RecordText(const std::vector<InstalledFile>& files) {
  std::string text = std::string(engine::kInstalledRecordHeader) + "\n";
  for (const InstalledFile& file : files) text += engine::InstalledRecordLine(file);
  return text;
}

// Every field the line carries is compared.
bool SameFile(const InstalledFile& a, const InstalledFile& b) {
  return a.root == b.root && a.path == b.path && a.size == b.size && a.sha256 == b.sha256 && a.inode == b.inode &&
         a.modified_ns == b.modified_ns;
}

TEST(InstalledRecordText, LinesReadBackAsWritten) {
  // The cases reach the edges: blanks in the path, sizes 0 and UINT64_MAX, and each root.
  const std::vector<InstalledFile> files = {
      Installed(FileRoot::kGame, "data/with blanks/a b.bin", 0, kShaA),
      Installed(FileRoot::kLauncher, "game-launcher", UINT64_MAX, kShaB),
  };
  const std::vector<InstalledFile> read = engine::ParseInstalledRecord(RecordText(files));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(SameFile(read[0], files[0]));
  EXPECT_TRUE(SameFile(read[1], files[1]));
}

// A later version reads the record an earlier one wrote, and continues it.
TEST(InstalledRecordText, ALineIsWrittenAsEarlierVersionsWroteIt) {
  // Traced from the call: "l" for the launcher root, size 42, the digest in lowercase hex, inode
  // 1234567, the modification time, and then the path last, so its blank needs no quoting, ended
  // by "\n".
  const std::string sha = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
  EXPECT_EQ(engine::InstalledRecordLine(Installed(FileRoot::kLauncher, "data/a b.bin", 42, sha)),
            "l 42 " + sha + " 1234567 1700000000123456789 data/a b.bin\n");
}

// A line a killed process cut short, or one of another form, is no promise
// that a file is in place: it is skipped, and the lines around it count.
TEST(InstalledRecordText, SkipsLinesNotOfTheRecordsForm) {
  const std::string good = engine::InstalledRecordLine(Installed(FileRoot::kGame, "good.bin", 5, kShaA));
  const std::string sha = " " + kShaA + " ";
  // Each bad line sits between two good ones, so a count of 2 shows it was skipped without
  // swallowing a neighbour. Twenty nines is past UINT64_MAX, and the other cases cover a doubled
  // blank, a trailing "\r" and an empty line.
  const std::string bad_lines[] = {
      "x 5" + sha + "1 2 a.bin\n",
      "g +5" + sha + "1 2 a.bin\n",
      "g -5" + sha + "1 2 a.bin\n",
      "g 5x" + sha + "1 2 a.bin\n",
      "g 99999999999999999999" + sha + "1 2 a.bin\n",
      "g 5 " + std::string(64, 'A') + " 1 2 a.bin\n",
      "g 5 " + kShaA.substr(1) + " 1 2 a.bin\n",
      "g 5" + sha + "1 2\n",
      "g 5" + sha + "1 2 \n",
      "g 5" + sha + "1 2 ../a.bin\n",
      "g 5" + sha + "1 2 data\\a.bin\n",
      "g 5" + sha + "1 2 /a.bin\n",
      "g  5" + sha + "1 2 a.bin\n",
      "g 5" + sha + "1 2 a.bin\r\n",
      "\n",
  };
  for (const std::string& bad : bad_lines) {
    const std::string header = std::string(engine::kInstalledRecordHeader) + "\n";
    const std::vector<InstalledFile> read = engine::ParseInstalledRecord(header + good + bad + good);
    EXPECT_EQ(read.size(), 2u) << bad;
  }
  // Cut short at any byte: only whole lines count.
  const std::string text = RecordText({Installed(FileRoot::kGame, "a.bin", 5, kShaA)}) + good;
  for (size_t length = 0; length < text.size(); ++length) {
    // A length that stops inside the header or the a.bin line gives 0 files; from the end of that
    // line on it gives 1, for example at length text.size() - good.size(). The loop stops one byte
    // short, so the last line is never whole.
    const size_t whole_lines = length < text.find('\n') + 1 ? 0 : length < text.size() - good.size() ? 0 : 1;
    EXPECT_EQ(engine::ParseInstalledRecord(text.substr(0, length)).size(), whole_lines) << length;
  }
  // Under another header not even a well-formed line is read.
  EXPECT_TRUE(engine::ParseInstalledRecord("another header\n" + good).empty());
}

TEST(InstalledRecordText, AFileIsInPlaceOnlyAsItWasMovedThere) {
  const InstalledFile file = Installed(FileRoot::kGame, "a.bin", 5, kShaA);
  // Facts that agree with the record: an existing regular file, own, with one link and the
  // recorded size, inode and modification time.
  platform::EntryFacts same;
  same.exists = same.regular = same.own = true;
  same.links = 1;
  same.size = 5;
  same.inode = file.inode;
  same.modified_ns = file.modified_ns;
  EXPECT_TRUE(engine::IsStillInPlace(file, same));
  // Extra names of the file do not change what it holds.
  platform::EntryFacts linked = same;
  linked.links = 2;
  EXPECT_TRUE(engine::IsStillInPlace(file, linked));
  // Each change alone must make the file count as not in place: gone, a folder, not own, or a
  // size, inode or time that differs by one.
  const std::function<void(platform::EntryFacts&)> changes[] = {
      [](platform::EntryFacts& f) { f.exists = f.regular = false; },
      [](platform::EntryFacts& f) { f.regular = false, f.folder = true; },
      [](platform::EntryFacts& f) { f.own = false; },
      [](platform::EntryFacts& f) { f.size = 4; },
      [](platform::EntryFacts& f) { f.inode += 1; },
      [](platform::EntryFacts& f) { f.modified_ns += 1; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    platform::EntryFacts changed = same;
    changes[i](changed);
    EXPECT_FALSE(engine::IsStillInPlace(file, changed)) << i;
  }
}

TEST(InstalledRecord, AppendsToTheStagingFolderAndALaterSessionFindsTheListedFiles) {
  TempFolder install;
  engine::StagingFolder staging;
  std::string why;
  ASSERT_TRUE(staging.Open(install.path(), why)) << why;
  {
    // The record goes out of scope before its file is edited by hand below.
    engine::InstalledRecord record;
    record.Load(staging);
    ASSERT_TRUE(record.Append(staging, Installed(FileRoot::kGame, "a.bin", 5, kShaA), why)) << why;
    // The same path under the launcher root is a separate entry, so both a.bin lines count later.
    ASSERT_TRUE(record.Append(staging, Installed(FileRoot::kLauncher, "a.bin", 6, kShaA), why)) << why;
    ASSERT_TRUE(record.Append(staging, Installed(FileRoot::kGame, "b.bin", 7, kShaA), why)) << why;
    // Installed again with other content: the later line counts.
    ASSERT_TRUE(record.Append(staging, Installed(FileRoot::kGame, "b.bin", 7, kShaB), why)) << why;
  }
  // A killed process cut its last line short.
  const std::string path = install.Path(".skiffet-staging/installed-files");
  std::string text = ReadFileBytes(path);
  // The first 20 bytes of a line with no newline, as a killed process could leave them.
  text += engine::InstalledRecordLine(Installed(FileRoot::kGame, "cut.bin", 1, kShaA)).substr(0, 20);
  install.WriteFile(".skiffet-staging/installed-files", text);

  engine::InstalledRecord later;
  later.Load(staging);
  EXPECT_NE(later.Find(Listed(FileRoot::kGame, "a.bin", 5, kShaA)), nullptr);
  EXPECT_NE(later.Find(Listed(FileRoot::kLauncher, "a.bin", 6, kShaA)), nullptr);
  EXPECT_NE(later.Find(Listed(FileRoot::kGame, "b.bin", 7, kShaB)), nullptr);
  // The b.bin line with kShaA was followed by a kShaB line, so it no longer counts.
  EXPECT_EQ(later.Find(Listed(FileRoot::kGame, "b.bin", 7, kShaA)), nullptr);
  EXPECT_EQ(later.Find(Listed(FileRoot::kGame, "a.bin", 6, kShaA)), nullptr);
  EXPECT_EQ(later.Find(Listed(FileRoot::kLauncher, "b.bin", 7, kShaB)), nullptr);
  EXPECT_EQ(later.Find(Listed(FileRoot::kGame, "cut.bin", 1, kShaA)), nullptr);

  // Appending after the cut line keeps the earlier files and the new one, and
  // the cut line is gone rather than joined to the new one.
  ASSERT_TRUE(later.Append(staging, Installed(FileRoot::kGame, "c.bin", 8, kShaA), why)) << why;
  later.Close();
  engine::InstalledRecord third;
  third.Load(staging);
  EXPECT_NE(third.Find(Listed(FileRoot::kGame, "a.bin", 5, kShaA)), nullptr);
  EXPECT_NE(third.Find(Listed(FileRoot::kGame, "b.bin", 7, kShaB)), nullptr);
  EXPECT_NE(third.Find(Listed(FileRoot::kGame, "c.bin", 8, kShaA)), nullptr);
  // Four entries read back, the two a.bin, one b.bin and c.bin, with no trace of cut.bin.
  EXPECT_EQ(engine::ParseInstalledRecord(ReadFileBytes(path)).size(), 4u);
  EXPECT_EQ(ReadFileBytes(path).find("cut.bin"), std::string::npos);
}

TEST(InstalledRecord, ARecordOfAnotherFormIsReplacedNotAppendedTo) {
  TempFolder install;
  // A first line that is not the record's header.
  install.WriteFile(".skiffet-staging/installed-files", "something else entirely\n");
  engine::StagingFolder staging;
  std::string why;
  ASSERT_TRUE(staging.Open(install.path(), why)) << why;
  engine::InstalledRecord record;
  record.Load(staging);
  EXPECT_EQ(record.Find(Listed(FileRoot::kGame, "a.bin", 5, kShaA)), nullptr);
  ASSERT_TRUE(record.Append(staging, Installed(FileRoot::kGame, "a.bin", 5, kShaA), why)) << why;
  record.Close();
  // After one Append the file holds exactly the header and the new line: the foreign text was
  // replaced rather than kept ahead of it.
  EXPECT_EQ(ReadFileBytes(install.Path(".skiffet-staging/installed-files")),
            RecordText({Installed(FileRoot::kGame, "a.bin", 5, kShaA)}));
}

}  // namespace
