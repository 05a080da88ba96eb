/*
 * Checks publisher::BuildDemoGame, which makes seeded data files plus a launcher entry placed
 * last. Each entry holds stored content, plain or zlib-compressed, with the size and SHA-256 of
 * its installed bytes. AllStored reads an entry's stored bytes and Inflate undoes the compression,
 * so each hash can be checked against the installed bytes. MixedFileSizes and GeneratedContent
 * slices are tested as well.
 */
#include "tools/publisher/demo_game.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <set>

#include "common/temp_folder.h"
#include "tools/publisher/sha256_hex.h"

namespace {

using publisher::BuildDemoGame;
using publisher::DemoGame;
using publisher::DemoGameSettings;
using publisher::FileRoot;
using publisher::GameFile;
using publisher::StoreMode;

std::string AllStored(const GameFile& file) {
  std::string bytes(file.stored->Size(), '\0');
  file.stored->Read(0, bytes.size(), bytes.data());
  return bytes;
}

// size is the installed size, which uncompress needs as room for its output. A failure returns a
// marker string, so the comparison shows a readable mismatch.
std::string Inflate(const std::string& packed, size_t size) {
  std::string out(size, '\0');
  uLongf length = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK) {
    return "<not zlib data>";
  }
  out.resize(length);
  return out;
}

class DemoGameTest : public ::testing::Test {
 protected:
  // Six data files totalling 300000 bytes. The launcher comes from a file named program, written
  // again on each call.
  DemoGameSettings Settings(uint64_t seed, StoreMode store) const {
    folder_.WriteFile("program", "the launcher program");
    DemoGameSettings settings;
    settings.seed = seed;
    settings.file_count = 6;
    settings.total_bytes = 300000;
    settings.store = store;
    settings.launcher_name = "my-launcher";
    settings.launcher_program = folder_.Path("program");
    return settings;
  }

  // A failed build is reported with its reason, and the test goes on with whatever game holds.
  DemoGame Build(const DemoGameSettings& settings) const {
    DemoGame game;
    std::string why;
    EXPECT_TRUE(BuildDemoGame(settings, game, why)) << why;
    return game;
  }

  TempFolder folder_;
};

TEST_F(DemoGameTest, TheSameSeedGivesTheSameGameAndAnotherSeedAnotherOne) {
  const DemoGame first = Build(Settings(42, StoreMode::kMixed));
  const DemoGame again = Build(Settings(42, StoreMode::kMixed));
  const DemoGame other = Build(Settings(43, StoreMode::kMixed));
  // Six data files plus the launcher make 7.
  ASSERT_EQ(first.files.size(), 7u);
  ASSERT_EQ(again.files.size(), first.files.size());
  for (size_t i = 0; i < first.files.size(); ++i) {
    SCOPED_TRACE(first.files[i].path);
    EXPECT_EQ(again.files[i].path, first.files[i].path);
    EXPECT_EQ(again.files[i].sha256, first.files[i].sha256);
    EXPECT_EQ(AllStored(again.files[i]), AllStored(first.files[i]));
  }
  EXPECT_NE(other.files[0].sha256, first.files[0].sha256);
  EXPECT_NE(other.files[0].installed_size, first.files[0].installed_size);
}

TEST_F(DemoGameTest, EachFileHashesToItsInstalledBytesPlainOrCompressed) {
  for (StoreMode store : {StoreMode::kPlain, StoreMode::kCompressed, StoreMode::kMixed}) {
    const DemoGame game = Build(Settings(5, store));
    for (size_t i = 0; i < game.files.size(); ++i) {
      const GameFile& file = game.files[i];
      SCOPED_TRACE(file.path + " in mode " + std::to_string(static_cast<int>(store)));
      // In mixed mode only odd-indexed data files are compressed (1, 3 and 5, not 0, 2 and 4). The
      // launcher is compressed in every mode except plain.
      const bool data_compressed = store == StoreMode::kCompressed || (store == StoreMode::kMixed && i % 2 == 1);
      const bool expect_compressed = file.root == FileRoot::kLauncher ? store != StoreMode::kPlain : data_compressed;
      EXPECT_EQ(file.compressed, expect_compressed);
      const std::string stored = AllStored(file);
      const std::string installed = file.compressed ? Inflate(stored, file.installed_size) : stored;
      EXPECT_EQ(installed.size(), file.installed_size);
      EXPECT_EQ(publisher::Sha256OfBytes(installed), file.sha256);
      // Only files above 4096 bytes must get smaller when stored compressed.
      if (file.compressed && installed.size() > 4096) {
        EXPECT_LT(stored.size(), installed.size());
      }
    }
  }
}

TEST_F(DemoGameTest, TheLauncherIsTheProgramUnderItsNameAndTheDataFilesAreNumbered) {
  const DemoGame game = Build(Settings(1, StoreMode::kPlain));
  const GameFile& launcher = game.files.back();
  EXPECT_EQ(launcher.root, FileRoot::kLauncher);
  EXPECT_EQ(launcher.path, "my-launcher");
  EXPECT_EQ(launcher.url_path, "/files/launcher/my-launcher");
  EXPECT_EQ(AllStored(launcher), "the launcher program");
  EXPECT_EQ(game.launcher_path, "my-launcher");
  EXPECT_EQ(game.files[0].path, "data/0000.dat");
  EXPECT_EQ(game.files[5].url_path, "/files/game/data/0005.dat");
  EXPECT_EQ(game.FindByUrlPath("/files/game/data/0005.dat"), &game.files[5]);
  // Data files are numbered 0000 to 0005, so 0006 is not found even though the game has 7 entries.
  EXPECT_EQ(game.FindByUrlPath("/files/game/data/0006.dat"), nullptr);
}

TEST_F(DemoGameTest, AMissingLauncherProgramFailsTheGame) {
  DemoGameSettings settings = Settings(1, StoreMode::kPlain);
  settings.launcher_program = folder_.Path("absent");
  DemoGame game;
  std::string why;
  EXPECT_FALSE(BuildDemoGame(settings, game, why));
  EXPECT_NE(why.find("absent"), std::string::npos) << why;
}

TEST_F(DemoGameTest, ExactSizesAreTakenAsGiven) {
  DemoGameSettings settings = Settings(1, StoreMode::kPlain);
  // Six exact sizes, including 0, replace the sizes that would come from the total.
  settings.file_sizes = {0, 1, 7, 8, 9, 100000};
  const DemoGame game = Build(settings);
  ASSERT_EQ(game.files.size(), 7u);
  for (size_t i = 0; i < settings.file_sizes.size(); ++i) {
    EXPECT_EQ(game.files[i].installed_size, settings.file_sizes[i]);
    EXPECT_EQ(game.files[i].stored->Size(), settings.file_sizes[i]);
  }
}

TEST(MixedFileSizes, AddUpToTheTotalAndSpreadWide) {
  for (uint64_t count : {1u, 3u, 1000u}) {
    for (uint64_t total : {uint64_t{0}, uint64_t{999}, uint64_t{1} << 30}) {
      const std::vector<uint64_t> sizes = publisher::MixedFileSizes(9, count, total);
      ASSERT_EQ(sizes.size(), count);
      // The sizes must add up exactly to the total, even for a total of 0 or 999 spread over 1000
      // files.
      EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), uint64_t{0}), total);
    }
  }
  const std::vector<uint64_t> sizes = publisher::MixedFileSizes(9, 1000, uint64_t{1} << 30);
  const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
  // A wide spread: the largest of 1000 sizes is more than 100 times the smallest.
  EXPECT_GT(*largest, *smallest * 100);
  EXPECT_TRUE(publisher::MixedFileSizes(9, 0, 1000).empty());
}

// Range answers read from the middle: any slice must equal the same bytes of
// a read of the whole file.
TEST(GeneratedContent, ASliceReadsAsTheSameBytesOfTheWhole) {
  const publisher::GeneratedContent content(std::make_shared<publisher::LetterPool>(3), 11, 1001);
  std::string whole(1001, '\0');
  content.Read(0, whole.size(), whole.data());
  std::set<char> letters(whole.begin(), whole.end());
  // More than 10 distinct letters shows the content is not one repeated byte.
  EXPECT_GT(letters.size(), 10u);
  for (auto [offset, length] :
       {std::pair<uint64_t, size_t>{0, 1}, {1, 7}, {7, 9}, {8, 8}, {13, 500}, {995, 6}, {3, 998}}) {
    std::string slice(length, '\0');
    content.Read(offset, length, slice.data());
    EXPECT_EQ(slice, whole.substr(offset, length)) << offset << "+" << length;
  }
}

}  // namespace
