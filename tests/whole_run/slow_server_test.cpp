// Runs against a publisher that sends slowly: one that drips its files a
// byte at a time, and one that is merely slow.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

using std::chrono::steady_clock;

// Short windows: a transfer must average 64 bytes a second over 3 s, and a
// server that sends nothing that counts is given up 1 s after it last did.
std::vector<std::string> ShortWindows() {
  return {"ORBWELD_ENGINE_LOW_SPEED_SECONDS=3", "ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS=1"};
}

// One byte every 0.9 s kept a request alive for ever, and one every 3 s
// renewed the file's attempts and the server's patience with every byte:
// the run never ended. Now each session ends after a window, the judgement
// and one try of a window (about 6.3 s here), the stage's retry gets the
// same, and the run ends with the first failure's code.
TEST(SlowServer, ADripOnEveryFileEndsTheRunWithTheTransferCode) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration({{"Skiffet\\RetryTimes", "1"}});
  run.Control(R"({"faults":[{"kind":"drip","value":900}]})");
  const steady_clock::time_point start = steady_clock::now();
  EXPECT_EQ(run.Run(run.SilentArguments(), ShortWindows()), 166) << run.Output();
  const auto seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_LT(seconds, 60) << "far beyond two sessions of a window, a quarter second and a window each";

  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(FirstMissingInOrder(log, {"session 1 failed in step 2 with 7300006: server http://127.0.0.1:",
                                      "session 2 failed in step 2 with 7300006: server http://127.0.0.1:"}),
            "");
  EXPECT_FALSE(LinesWith(log, "bytes in 3 s (under 64 bytes a second)").empty());
  // The drip never counted: no line of a file's own failure, no server back.
  EXPECT_TRUE(LinesWith(log, "), trying again").empty());
  EXPECT_TRUE(LinesWith(log, "answers again").empty());
  EXPECT_TRUE(run.LauncherRuns().empty());
}

// A server that keeps to 20 KB/s for all transfers together, 16 of them at
// once: each gets about 1.3 KB/s, in pieces, and none is taken for too slow.
TEST(SlowServer, AServerLimitedTo20KBPerSecondCompletesWithEveryFileVerified) {
  WholeRun run;
  publisher::DemoGameSettings game = SmallGame();
  game.seed = 37;
  game.file_count = 40;
  game.total_bytes = 64 * 1024;
  ASSERT_TRUE(run.StartPublisher(game));
  run.WriteConfiguration();
  run.Control(R"({"faults":[{"kind":"throttle","value":20480}]})");
  EXPECT_EQ(run.Run(run.SilentArguments(), ShortWindows()), 0) << run.Output();
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  const std::vector<std::string> log = run.LogLines();
  EXPECT_TRUE(LinesWith(log, "too slow").empty());
  EXPECT_TRUE(LinesWith(log, "), trying again").empty());
  EXPECT_TRUE(LinesWith(log, "does not answer").empty());
}

}  // namespace
}  // namespace whole_run
