#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <json/value.h>

#include "whole_run/x11/program_run.h"

namespace whole_run {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kHeldFileBytes = 300000;
const char* const kHeldFile = "/files/game/data/0000.dat";

// The first data file is held by the publisher, so the download stands at a
// byte count that is the same in every run: all the other files.
Game HeldGame() {
  return {{kHeldFileBytes, 60000, 50000, 40000, 30000, 20000, 10000, 5000},
          {std::string("stall,0,0,") + kHeldFile}};
}

// Texts that change from run to run: the folder (a temporary one), the
// disk's figures, the speed and the time left.
const std::vector<std::string> kFolderMasks = {"txt_install_path", "fr_disk_usage"};
const std::vector<std::string> kProgressMasks = {"TextUISpeed", "TextUILeft"};
// While the download moves, its figures and bar too.
const std::vector<std::string> kMovingMasks = {"TextUISpeed", "TextUILeft",  "TextUIPercent",
                                               "ProgressUI1", "ctn_slider", "TextUIDownloadSize"};

Json::Value ArgumentList(const std::vector<std::string>& arguments) {
  Json::Value list(Json::arrayValue);
  for (const std::string& argument : arguments) list.append(argument);
  return list;
}

class WindowedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ProgramRun::HaveDisplay(&why)) GTEST_SKIP() << why;
  }

  // Bytes a second the staging folder grows by over `span`.
  double StagingRate(const std::string& install, milliseconds span) {
    const uint64_t before = ProgramRun::StagedBytes(install);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const uint64_t after = ProgramRun::StagedBytes(install);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (static_cast<double>(after) - static_cast<double>(before)) / seconds;
  }

  ProgramRun run_;
};

// The player's road through the window: a folder typed, start, pause,
// resume, a speed limit, the end of the download and the game started; the
// window at each state compared with its golden picture.
TEST_F(WindowedRun, ThePlayerDownloadsPausesLimitsAndStartsTheGame) {
  const Game game = HeldGame();
  ASSERT_NO_FATAL_FAILURE(run_.StartPublisher(game));
  ASSERT_NO_FATAL_FAILURE(run_.PrepareProgram());
  run_.StartProgram();

  const std::string install = run_.Path("games/Orbweld");
  ASSERT_TRUE(run_.TypeInto("txt_install_path", install));
  ASSERT_TRUE(run_.WaitForWindow(kCaption, [&](const WindowLayout& w) {
    // The package's size arrives with the repository's answer: 515,159 bytes
    // with the launcher.
    return w.Find("txt_install_path")->text == install && w.Find("btn_install")->enabled &&
           w.Find("TextPkgSizeInfo")->text.find("503.1 KB") != std::string::npos;
  })) << "the typed folder is taken and found valid";
  EXPECT_EQ(run_.CompareWithGolden("folder_view", kFolderMasks), "");

  // Start: everything but the held file arrives, then the download stands.
  ASSERT_TRUE(run_.Click("btn_install"));
  ASSERT_TRUE(run_.WaitShown("ButtonUIDLPause"));
  uint64_t expected_staged = 0;
  for (const auto& [path, bytes] : run_.ServedFiles()) expected_staged += path == kHeldFile ? 0 : bytes;
  ASSERT_TRUE(ProgramRun::WaitUntil(
      [&] { return ProgramRun::StagedBytes(install) == expected_staged; }, milliseconds(20000)))
      << ProgramRun::StagedBytes(install) << " of " << expected_staged;
  EXPECT_EQ(run_.CompareWithGolden("downloading", kProgressMasks), "");

  // Pause reaches the engine: the held file, released now, does not arrive.
  ASSERT_TRUE(run_.Click("ButtonUIDLPause"));
  ASSERT_TRUE(run_.WaitShown("ButtonUIDLStart"));
  EXPECT_EQ(run_.CompareWithGolden("paused", kProgressMasks), "");
  run_.SetFaults({"throttle,20000"});
  EXPECT_EQ(StagingRate(install, milliseconds(600)), 0.0);

  ASSERT_TRUE(run_.Click("ButtonUIDLStart"));
  ASSERT_TRUE(run_.WaitShown("ButtonUIDLPause"));
  EXPECT_TRUE(ProgramRun::WaitUntil([&] { return ProgramRun::StagedBytes(install) > expected_staged; },
                                     milliseconds(10000)))
      << "resumed, the held file comes";
  EXPECT_EQ(run_.CompareWithGolden("resumed", kMovingMasks), "");

  // "0012a" typed into the speed dialog limits the engine to 12 KB/s.
  ASSERT_TRUE(run_.Click("ButtonSpeed"));
  ASSERT_TRUE(run_.Click("SSDlgOptLimit"));
  ASSERT_TRUE(run_.TypeInto("SSDlgSpeedEdit", "0012a"));
  EXPECT_TRUE(run_.WaitForWindow(kCaption, [](const WindowLayout& w) { return w.Find("SSDlgSpeedEdit")->text == "12"; }))
      << run_.TextOf("SSDlgSpeedEdit");
  EXPECT_EQ(run_.CompareWithGolden("speed_dialog", kMovingMasks), "");
  ASSERT_TRUE(run_.Click("SSDlgOK"));
  ASSERT_TRUE(run_.WaitShown("SetSpeedDlgCtn", false));
  run_.SetFaults({});
  std::this_thread::sleep_for(milliseconds(200));  // the limiter's first moments may catch up
  const double rate = StagingRate(install, milliseconds(1500));
  EXPECT_GT(rate, 12 * 1024 * 0.6);
  EXPECT_LT(rate, 12 * 1024 * 1.4);

  // No limit again: the download ends, the installation counts down, and the
  // game waits for the player.
  ASSERT_TRUE(run_.Click("ButtonSpeed"));
  ASSERT_TRUE(run_.Click("SSDlgOptNoLimit"));
  ASSERT_TRUE(run_.Click("SSDlgOK"));
  ASSERT_TRUE(run_.WaitForWindow(
      kCaption, [](const WindowLayout& w) { return w.Find("btn_start_game")->shown && w.Find("btn_start_game")->enabled; },
      milliseconds(20000)));
  EXPECT_EQ(run_.CompareWithGolden("completed", {}), "");
  const std::string launcher = install + "/launcher/orbweld-launcher";
  std::vector<Json::Value> runs = run_.LauncherRuns();
  ASSERT_EQ(runs.size(), 1u) << "only the game's installer ran; the game waits for its button";
  EXPECT_EQ(runs[0]["argv"], ArgumentList({launcher, "-i"}));

  ASSERT_TRUE(run_.Click("btn_start_game"));
  EXPECT_EQ(run_.WaitExit(milliseconds(10000)), 0);
  runs = run_.LauncherRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]["argv"], ArgumentList({launcher}));
  EXPECT_EQ(runs[1]["cwd"].asString(), install + "/launcher");
  for (size_t i = 0; i < game.file_sizes.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "data/%04zu.dat", i);
    std::error_code error;
    EXPECT_EQ(fs::file_size(fs::path(install) / name, error), game.file_sizes[i]) << name;
  }
  EXPECT_FALSE(fs::exists(fs::path(install) / ".skiffet-staging"));
}

}  // namespace
}  // namespace whole_run
