/*
 * Checks that a VerifiedRecord, kept as a file in the staging folder and read back through Load,
 * treats a key as verified only when every recorded entry fact matches. It also checks that only
 * flushed, whole lines survive a reload and that malformed lines or a foreign header are skipped.
 * Each test gets a fresh temporary install folder whose staging folder is opened in SetUp.
 */
#include "engine/verified_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/temp_folder.h"

namespace {

using engine::VerifiedRecord;

// Describes a regular file with one link that the process owns; only size, inode and modification
// time vary, so a test can change one fact at a time.
platform::EntryFacts Facts(uint64_t size, uint64_t inode, int64_t modified_ns) {
  platform::EntryFacts facts;
  facts.exists = facts.regular = facts.own = true;
  facts.links = 1;
  facts.size = size;
  facts.inode = inode;
  facts.modified_ns = modified_ns;
  return facts;
}

// Two distinct 40-character keys.
const std::string kKeyA(40, 'a'), kKeyB = std::string(39, 'b') + "0";

class VerifiedRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The staging folder must be open before any record is loaded or flushed; a failure stops the
    // test and shows why.
    ASSERT_TRUE(staging_.Open(install_.path(), why)) << why;
  }

  std::string RecordPath() const {
    // Tests read and overwrite the record file at this path directly, to simulate cut or malformed
    // contents.
    return install_.Path(".skiffet-staging/" + std::string(engine::kVerifiedRecordName));
  }

  TempFolder install_;
  engine::StagingFolder staging_;
};

// A staging file counts as verified only as it was when it was hashed.
TEST_F(VerifiedRecordTest, AFileIsVerifiedOnlyWhileItIsTheFileThatWasHashed) {
  const platform::EntryFacts hashed = Facts(5000, 77, 1700000000123456789);
  {
    VerifiedRecord record;
    record.Load(staging_);
    record.Add(kKeyA, hashed);
    std::string why;
    ASSERT_TRUE(record.Flush(staging_, why)) << why;
  }
  // A fresh record loads what the first one flushed, as a later run would.
  VerifiedRecord later;
  later.Load(staging_);
  EXPECT_TRUE(later.Holds(kKeyA, hashed));
  EXPECT_FALSE(later.Holds(kKeyB, hashed));
  // Each change alters a single fact, and any one of them must make Holds fail.
  const std::function<void(platform::EntryFacts&)> changes[] = {
      [](platform::EntryFacts& f) { f.size += 1; },
      [](platform::EntryFacts& f) { f.inode += 1; },
      [](platform::EntryFacts& f) { f.modified_ns += 1; },
      [](platform::EntryFacts& f) { f.links = 2; },  // a second name: someone else may change it
      [](platform::EntryFacts& f) { f.regular = false; },
      [](platform::EntryFacts& f) { f.own = false; },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    platform::EntryFacts changed = hashed;
    changes[i](changed);
    EXPECT_FALSE(later.Holds(kKeyA, changed)) << i;
  }
  later.ForgetLoaded();
  EXPECT_FALSE(later.Holds(kKeyA, hashed));
}

// What was added but not flushed (a process killed meanwhile) is not in the
// record; a line cut short is dropped before the next one is added.
TEST_F(VerifiedRecordTest, OnlyFlushedWholeLinesCount) {
  std::string why;
  {
    VerifiedRecord record;
    record.Load(staging_);
    record.Add(kKeyA, Facts(1, 2, 3));
    ASSERT_TRUE(record.Flush(staging_, why)) << why;
    // The record is destroyed without a second Flush, so this entry never reaches the file.
    record.Add(kKeyB, Facts(4, 5, 6));  // never flushed
  }
  const std::string whole = ReadFileBytes(RecordPath());
  // Appends a partial line with no newline, as a write cut off by a kill would leave it.
  install_.WriteFile(".skiffet-staging/" + std::string(engine::kVerifiedRecordName),
                     whole + kKeyB + " 4 5");  // cut short by a kill

  VerifiedRecord later;
  later.Load(staging_);
  EXPECT_TRUE(later.Holds(kKeyA, Facts(1, 2, 3)));
  EXPECT_FALSE(later.Holds(kKeyB, Facts(4, 5, 6)));
  later.Add(kKeyB, Facts(4, 5, 6));
  ASSERT_TRUE(later.Flush(staging_, why)) << why;
  later.Close();
  // The partial tail was dropped before the new line was appended, so the file ends with exactly
  // one whole line for kKeyB.
  EXPECT_EQ(ReadFileBytes(RecordPath()), whole + kKeyB + " 4 5 6\n");

  VerifiedRecord third;
  third.Load(staging_);
  EXPECT_TRUE(third.Holds(kKeyA, Facts(1, 2, 3)));
  EXPECT_TRUE(third.Holds(kKeyB, Facts(4, 5, 6)));
}

TEST_F(VerifiedRecordTest, LinesNotOfTheFormAreSkipped) {
  const std::string header = std::string(engine::kVerifiedRecordHeader) + "\n";
  // Each line breaks the form: too few or too many fields, a sign, a non-number, a short key, no
  // key, or an empty line. kKeyB on the following line must still load.
  const std::string lines[] = {
      kKeyA + " 1 2\n", kKeyA + " 1 2 3 4\n", kKeyA + " +1 2 3\n", kKeyA + " 1 2 x\n", "KEY 1 2 3\n", " 1 2 3\n", "\n",
  };
  for (const std::string& line : lines) {
    install_.WriteFile(".skiffet-staging/" + std::string(engine::kVerifiedRecordName),
                       header + line + kKeyB + " 1 2 3\n");
    VerifiedRecord record;
    record.Load(staging_);
    EXPECT_FALSE(record.Holds(kKeyA, Facts(1, 2, 3))) << line;
    EXPECT_TRUE(record.Holds(kKeyB, Facts(1, 2, 3))) << line;
  }
  // A first line other than the expected header makes Load ignore the whole file, even a
  // well-formed entry.
  install_.WriteFile(".skiffet-staging/" + std::string(engine::kVerifiedRecordName),
                     "another form\n" + kKeyA + " 1 2 3\n");
  VerifiedRecord record;
  record.Load(staging_);
  EXPECT_FALSE(record.Holds(kKeyA, Facts(1, 2, 3)));
}

}  // namespace
