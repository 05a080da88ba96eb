// Runs whose folders have their names taken over while the download runs: in
// a folder others may write to (no sticky bit) another user can rename the
// run's folder away and rename one of the player's folders to its name. The
// test makes the renames itself, as the player's own user: what matters is
// that the run never deletes through the name what it did not make.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kSaves = {
    {"slot 1.sav", std::string("\x00\x01 saved game \xFF", 16)},
    {"old/slot 2.sav", "an older saved game"},
};

// The player's saves/ in `shared`, which everyone may write to; the saves
// themselves only the player may change (0755, files 0644).
void PlaceSaves(const std::string& shared) {
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  for (const auto& [name, bytes] : kSaves) {
    fs::create_directories(fs::path(shared + "/saves/" + name).parent_path());
    std::ofstream(shared + "/saves/" + name, std::ios::binary) << bytes;
    ASSERT_EQ(chmod((shared + "/saves/" + name).c_str(), 0644), 0);
  }
  ASSERT_EQ(chmod((shared + "/saves/old").c_str(), 0755), 0);
  ASSERT_EQ(chmod((shared + "/saves").c_str(), 0755), 0);
}

void ExpectSavesIn(const std::string& folder) {
  for (const auto& [name, bytes] : kSaves) EXPECT_EQ(ReadFileBytes(folder + "/" + name), bytes) << name;
}

// Starts a silent run whose last file the publisher holds back, and waits
// until the run asks for it: the download is then under way.
std::unique_ptr<ProgramProcess> StartHoldingTheLastFile(WholeRun& run) {
  Json::Value rules;
  Json::Value stall;
  stall["kind"] = "stall";
  stall["value"] = 0;
  stall["path"] = run.game().files.back().url_path;
  rules["faults"].append(stall);
  run.Control(Json::FastWriter().write(rules));
  std::unique_ptr<ProgramProcess> process = run.Start(run.SilentArguments());
  const bool held = WaitUntil(
      [&run] {
        for (const Json::Value& request : run.Requests()) {
          if (request["faults"] == "stall") return true;
        }
        return false;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(held) << "the run never asked for its last file";
  return held ? std::move(process) : nullptr;
}

size_t CountLinesWith(const std::vector<std::string>& lines, const std::string& part) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// The staging folder renamed away and the player's saves/ renamed to its
// name: the install goes on through the folder it opened, empties that one,
// leaves the name and fails with the staging folder's code.
TEST(SwappedFolder, TheStagingFolderNameTakenByThePlayersFolderIsLeftAndTheRunFails) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  PlaceSaves(run.install_folder());
  std::unique_ptr<ProgramProcess> process = StartHoldingTheLastFile(run);
  ASSERT_TRUE(process);

  const std::string staging = run.install_folder() + "/.skiffet-staging";
  fs::rename(staging, run.install_folder() + "/moved-staging");
  fs::rename(run.install_folder() + "/saves", staging);
  run.Control(R"({"faults":[]})");

  EXPECT_EQ(process->Wait(WholeRun::kRunLimit), 173) << process->Output();
  ExpectSavesIn(staging);
  EXPECT_EQ(CountLinesWith(run.LogLines(), "failed in step 4 with 7300013: staging folder was moved away"), 1u);
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  EXPECT_TRUE(WholeRun::FilesBelow(run.install_folder() + "/moved-staging").empty())
      << "the folder the session used is emptied wherever it is";
}

// The install folder this run made, renamed away while the download runs,
// and the player's saves/ renamed to its name; the player then quits. The
// quit removes what the made folder holds, never the saves.
TEST(SwappedFolder, AQuitLeavesThePlayersFolderAtTheNameOfTheFolderTheRunMade) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  const std::string shared = fs::path(run.install_folder()).parent_path();
  PlaceSaves(shared);
  ASSERT_FALSE(fs::exists(run.install_folder()));
  std::unique_ptr<ProgramProcess> process = StartHoldingTheLastFile(run);
  ASSERT_TRUE(process);

  fs::rename(run.install_folder(), shared + "/moved-away");
  fs::rename(shared + "/saves", run.install_folder());
  process->Signal(SIGINT);

  EXPECT_EQ(process->Wait(std::chrono::seconds(20)), 1000 + SIGINT) << "ended by SIGINT\n" << process->Output();
  ExpectSavesIn(run.install_folder());
  EXPECT_EQ(CountLinesWith(run.LogLines(),
                           "[WrenlyManager::RemoveInstallDir]name kept, it no longer names the folder "
                           "this run created: " +
                               run.install_folder()),
            1u);
  EXPECT_TRUE(WholeRun::FilesBelow(shared + "/moved-away").empty()) << "what the run made goes, wherever it is";
  run.Control(R"({"faults":[]})");
}

}  // namespace
}  // namespace whole_run
