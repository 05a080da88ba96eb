/*
 * Checks how staged files are named. StagingKey must give the same key for the same entry, because
 * partial files left by a run are found again only under that key. StagingNames keeps the order of
 * the entries it is given and adds ".part" for the partial name. IsStagingFileName accepts a
 * 40-character lowercase key with ".part" or ".done", or exactly one of the record names passed
 * in, and rejects every other name.
 */
#include "engine/staging_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::FileEntry;
using engine::FileRoot;

// All fields but root, path and compressed are fixed, so the expected keys change only with those
// three. The url is built from the path.
FileEntry Entry(FileRoot root, std::string path, bool compressed) {
  FileEntry entry;
  entry.root = root;
  entry.path = std::move(path);
  entry.url = "http://127.0.0.1:8080/files/" + entry.path;
  // EXPECT_TRUE rather than ASSERT, because this helper returns a value; a failed parse still
  // marks the test failed.
  EXPECT_TRUE(engine::ReadSha256Text("0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978", entry.sha256));
  entry.size = 123456789;
  entry.uncompressed_size = 987654321;
  entry.compressed = compressed;
  return entry;
}

// A later version continues the partial files an earlier one left only if
// it gives each file the same key: these are the keys every version so far
// gave, and a change of how a key is made must keep them.
TEST(StagingNames, KeysStayAsEarlierVersionsGaveThem) {
  // The first two cases differ only in compressed and the first and third differ in root and path,
  // so a key that ignored either would match the wrong constant.
  const struct {
    FileEntry entry;
    const char* key;
  } cases[] = {
      {Entry(FileRoot::kGame, "data/maps/a b.pak", false), "79b156b57ca266863e606d4c42597e51ceecaaa6"},
      {Entry(FileRoot::kGame, "data/maps/a b.pak", true), "82cf1b2a08793a24c9c4c39e20357acfae4249b3"},
      {Entry(FileRoot::kLauncher, "launcher.bin", false), "52165f3d09089db29426cf4d3864bd07da7cfb1d"},
  };
  std::vector<FileEntry> files;
  for (const auto& c : cases) {
    EXPECT_EQ(engine::StagingKey(c.entry), c.key) << c.entry.path;
    files.push_back(c.entry);
  }
  // Built from the same entries in the same order, so index i here must give the key of case i.
  const engine::StagingNames names(files);
  ASSERT_EQ(names.size(), std::size(cases));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names.Key(i), std::string_view(cases[i].key)) << i;
    EXPECT_EQ(names.Partial(i), std::string(cases[i].key) + ".part") << i;
  }
}

TEST(StagingNames, TellsTheEnginesOwnFilesFromOthers) {
  // Two 40-character keys, one of repeated 'a' and one of mixed digits and letters, so the test
  // covers both kinds of lowercase hex character.
  const std::string key(40, 'a'), digits = "0123456789abcdef0123456789abcdef01234567";
  const std::vector<std::string_view> records = {"verified-files", "installed-files"};
  const struct {
    std::string name;
    bool ours;
  } cases[] = {
      {key + ".part", true},
      {digits + ".part", true},
      {digits + ".done", true},
      {"verified-files", true},
      {"installed-files", true},
      {key, false},
      {key + ".par", false},
      {key + ".part2", false},
      {key + ".inflate", false},
      {key.substr(1) + ".part", false},
      {key + "a.part", false},
      {std::string(40, 'A') + ".part", false},
      {std::string(39, 'a') + "g.part", false},
      {std::string(39, 'a') + "-.part", false},
      {".part", false},
      {"", false},
      {"verified-files.part", false},
      {"other-record", false},
  };
  // The record names count only when they are passed in, which the check with an empty list below
  // confirms.
  for (const auto& c : cases) EXPECT_EQ(engine::IsStagingFileName(c.name, records), c.ours) << c.name;
  EXPECT_FALSE(engine::IsStagingFileName("verified-files", {}));
}

}  // namespace
