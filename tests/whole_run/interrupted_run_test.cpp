// Runs that end before the game is installed: killed outright, or stopped by
// SIGTERM or SIGINT (the tray menu's exit, then the end of the process by the
// signal), then started again.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// The publisher's rate for the runs that are interrupted: slow enough that a
// run is stopped at a chosen byte count, fast enough to keep the tests short.
constexpr uint64_t kRate = 1 << 20;
// The throttle sends pieces of a twentieth of its rate, 64 KiB at most.
constexpr uint64_t kPiece = std::min<uint64_t>(kRate / 20, 64 << 10);
constexpr const char* kThrottled = R"({"faults":[{"kind":"throttle","value":1048576}],"clear_requests":true})";
constexpr const char* kUnhindered = R"({"faults":[],"clear_requests":true})";
constexpr const char* kStaging = ".skiffet-staging";

// Ten files of mixed sizes, 3 MiB before compression: every one of them
// (the launcher too) is fetched at once, so each is partly there when a run
// is stopped.
publisher::DemoGameSettings InterruptedGame() {
  publisher::DemoGameSettings game = SmallGame();
  game.seed = 23;
  game.file_count = 10;
  game.total_bytes = 3 << 20;
  return game;
}

uint64_t StoredBytes(const publisher::DemoGame& game) {
  uint64_t total = 0;
  for (const publisher::GameFile& file : game.files) total += file.stored->Size();
  return total;
}

// What the engine's staging folder holds: the bytes of every file, the
// sizes of the partial ones and how many are complete and verified.
struct Staging {
  uint64_t bytes = 0;
  std::multiset<uint64_t> partial_sizes;
  size_t done = 0;
};

Staging ReadStaging(const WholeRun& run) {
  Staging staging;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(run.install_folder() + "/" + kStaging, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code size_error;
    const uint64_t size = fs::file_size(entry.path(), size_error);
    // A file renamed from ".part" to ".done" while the folder is read is gone.
    if (size_error) continue;
    staging.bytes += size;
    if (name.size() > 5 && name.substr(name.size() - 5) == ".part") staging.partial_sizes.insert(size);
    if (name.size() > 5 && name.substr(name.size() - 5) == ".done") ++staging.done;
  }
  return staging;
}

// Where each file requested from the publisher started: the first byte of
// its first request, by URL path.
std::map<std::string, uint64_t> FileRequestStarts(const Json::Value& requests) {
  std::map<std::string, uint64_t> starts;
  for (const Json::Value& request : requests) {
    const std::string path = request["path"].asString();
    if (path.rfind("/files/", 0) != 0 || starts.count(path) != 0) continue;
    const std::string range = request["range"].asString();
    starts[path] = range.rfind("bytes=", 0) == 0 ? std::stoull(range.substr(6)) : 0;
  }
  return starts;
}

// A run after `before` fetches only the files not verified then, each from
// where its partial file ended (from the start when it had none); a partial
// file that already holds all its bytes (killed before it was verified) is
// verified without a request. A run that was interrupted may not have asked
// for all of them yet.
void ExpectContinuedFrom(const Staging& before, const publisher::DemoGame& game,
                         const std::map<std::string, uint64_t>& starts, bool complete) {
  std::multiset<uint64_t> full_sizes;
  for (const publisher::GameFile& file : game.files) full_sizes.insert(file.stored->Size());
  std::multiset<uint64_t> expected;
  for (uint64_t size : before.partial_sizes) {
    if (full_sizes.count(size) == 0) expected.insert(size);
  }
  for (size_t i = before.done + before.partial_sizes.size(); i < game.files.size(); ++i) expected.insert(0);
  std::multiset<uint64_t> actual;
  for (const auto& [path, start] : starts) actual.insert(start);
  if (complete) {
    EXPECT_EQ(actual, expected) << "the files asked for, and where each began, are not what the staging folder held";
  } else {
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), actual.begin(), actual.end()))
        << "a file was asked for from another byte than its partial file's end";
  }
}

// Files of the player's own in the install folder before any run, named
// unlike any file of the game.
const std::map<std::string, std::string> kPlayersFiles = {
    {"my notes.txt", "notes of the player\n"},
    {"saves/slot 1.sav", std::string("\x00\x01 saved game \xFF", 16)},
};

void PlacePlayersFiles(const WholeRun& run) {
  for (const auto& [name, bytes] : kPlayersFiles) {
    const fs::path path = run.install_folder() + "/" + name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
}

// The player's files are as they were, and besides them the folder holds
// nothing but the engine's staging folder.
void ExpectOnlyStagingBesidesThePlayersFiles(const WholeRun& run) {
  for (const auto& [name, bytes] : kPlayersFiles) {
    EXPECT_EQ(ReadFileBytes(run.install_folder() + "/" + name), bytes) << name;
  }
  for (const std::string& file : WholeRun::FilesBelow(run.install_folder())) {
    EXPECT_TRUE(kPlayersFiles.count(file) != 0 || file.rfind(std::string(kStaging) + "/", 0) == 0)
        << file << " was left in the folder";
  }
}

// Starts a throttled silent run and waits until its staging folder holds
// `bytes`. `first_request_bound` gets a moment no later than its first file
// request: the start of the last look at the publisher that found none.
std::unique_ptr<ProgramProcess> StartAndWaitForBytes(WholeRun& run, uint64_t bytes,
                                                     steady_clock::time_point& first_request_bound) {
  run.Control(kThrottled);
  std::unique_ptr<ProgramProcess> process = run.Start(run.SilentArguments());
  first_request_bound = steady_clock::now();
  const bool asked = WaitUntil(
      [&] {
        const steady_clock::time_point look = steady_clock::now();
        if (!FileRequestStarts(run.Requests()).empty()) return true;
        first_request_bound = look;
        return false;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(asked) << "no file was asked for\n" << run.Output();
  const bool reached = asked && WaitUntil([&] { return ReadStaging(run).bytes >= bytes; }, std::chrono::seconds(30));
  EXPECT_TRUE(reached) << "the staging folder never held " << bytes << " bytes\n" << run.Output();
  return reached ? std::move(process) : nullptr;
}

TEST(KilledRun, TheNextRunContinuesEveryPartialFileAndFetchesAtMostOneSecondAgain) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher(InterruptedGame()));
  run.WriteConfiguration();
  ASSERT_GT(StoredBytes(run.game()), 2 * kRate);

  // The first run is killed after more than a second of transfer, so that
  // losing that second would show; the second soon after it started.
  Staging before;
  for (const uint64_t kill_point : {kRate * 6 / 5, kRate * 8 / 5}) {
    SCOPED_TRACE(testing::Message() << "killed at " << kill_point << " bytes");
    steady_clock::time_point first_request_bound;
    std::unique_ptr<ProgramProcess> process = StartAndWaitForBytes(run, kill_point, first_request_bound);
    ASSERT_TRUE(process);
    const steady_clock::time_point killed_at = steady_clock::now();
    process->Kill();

    // Whatever the run wrote is on disk now, and the publisher sent it no
    // more than its rate allowed since its first file request.
    const Staging after = ReadStaging(run);
    ASSERT_GE(after.bytes, before.bytes);
    const double seconds = std::chrono::duration<double>(killed_at - first_request_bound).count();
    const double sent_at_most = static_cast<double>(kRate) * seconds + static_cast<double>(kPiece);
    const double lost_at_most = sent_at_most - static_cast<double>(after.bytes - before.bytes);
    EXPECT_LE(lost_at_most, static_cast<double>(kRate))
        << "more than one second of transfer was received but not kept: " << after.bytes - before.bytes
        << " bytes kept of at most " << sent_at_most << " sent in " << seconds << " s";
    ExpectContinuedFrom(before, run.game(), FileRequestStarts(run.Requests()), false);
    before = after;
  }

  run.Control(kUnhindered);
  ASSERT_EQ(run.Run(run.SilentArguments()), 0) << run.Output();
  ExpectContinuedFrom(before, run.game(), FileRequestStarts(run.Requests()), true);
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  EXPECT_FALSE(fs::exists(run.install_folder() + "/" + kStaging));
}

TEST(CancelledRun, SigtermKeepsThePlayersFilesAndTheStagingFolderThroughAFailureUntilARestartCompletes) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher(InterruptedGame()));
  run.WriteConfiguration();
  PlacePlayersFiles(run);
  const size_t file_count = run.game().files.size();

  // The cancel: SIGTERM stops the run as the tray menu's exit, confirmed,
  // and the process then ends by the signal: a service manager or a script
  // must not take the unfinished install for a success.
  steady_clock::time_point first_request_bound;
  std::unique_ptr<ProgramProcess> process = StartAndWaitForBytes(run, kRate / 4, first_request_bound);
  ASSERT_TRUE(process);
  process->Signal(SIGTERM);
  EXPECT_EQ(process->Wait(std::chrono::seconds(20)), 1000 + SIGTERM) << "ended by SIGTERM\n" << process->Output();
  std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(FirstMissingInOrder(log, {"[WrenlyManager::OnExitRequest]signal:15",
                                      "[WrenlyManager::OnUserExit()]quit while download",
                                      "OnReportData data={\"action\":\"cancel_download\""}),
            "");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[Main]End, exit code:0, ended by SIGTERM (15)"), std::string::npos) << log.back();
  EXPECT_TRUE(run.LauncherRuns().empty());
  ExpectOnlyStagingBesidesThePlayersFiles(run);
  const Staging cancelled = ReadStaging(run);
  EXPECT_GT(cancelled.bytes, 0u) << "nothing kept for a resume";

  // A failure: every file answers 404, which the engine does not try again.
  run.Control(R"({"faults":[{"kind":"status","value":404}],"clear_requests":true})");
  EXPECT_EQ(run.Run(run.SilentArguments()), 167) << run.Output();
  ExpectOnlyStagingBesidesThePlayersFiles(run);
  EXPECT_EQ(ReadStaging(run).bytes, cancelled.bytes) << "the failed run changed what the cancelled one kept";

  // The restart goes on from where the cancel stopped and installs the game
  // beside the player's files.
  run.Control(kUnhindered);
  ASSERT_EQ(run.Run(run.SilentArguments()), 0) << run.Output();
  ExpectContinuedFrom(cancelled, run.game(), FileRequestStarts(run.Requests()), true);
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  for (const auto& [name, bytes] : kPlayersFiles) {
    EXPECT_EQ(ReadFileBytes(run.install_folder() + "/" + name), bytes) << name;
  }
  EXPECT_EQ(WholeRun::FilesBelow(run.install_folder()).size(), file_count + kPlayersFiles.size())
      << "something besides the game and the player's files is left";
}

TEST(CancelledRun, SigintRemovesTheFolderThisRunCreated) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher(InterruptedGame()));
  run.WriteConfiguration();
  ASSERT_FALSE(fs::exists(run.install_folder()));
  steady_clock::time_point first_request_bound;
  std::unique_ptr<ProgramProcess> process = StartAndWaitForBytes(run, kPiece, first_request_bound);
  ASSERT_TRUE(process);
  process->Signal(SIGINT);
  EXPECT_EQ(process->Wait(std::chrono::seconds(20)), 1000 + SIGINT) << process->Output();
  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(FirstMissingInOrder(log, {"[WrenlyManager::OnExitRequest]signal:2",
                                      "[WrenlyManager::OnUserExit()]quit while download"}),
            "");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[Main]End, exit code:0, ended by SIGINT (2)"), std::string::npos) << log.back();
  // As on the tray menu's exit: the folder was this run's own, so it goes
  // with the partial files in it.
  EXPECT_FALSE(fs::exists(run.install_folder()));
  EXPECT_TRUE(fs::exists(fs::path(run.install_folder()).parent_path()));
}

}  // namespace
}  // namespace whole_run
