// Runs whose install phase fails, and what the files a run makes may be used
// for by other users.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

namespace fs = std::filesystem;

struct PublisherTraffic {
  std::map<std::string, int> file_requests;  // by URL path
  int repository_requests = 0;
};

PublisherTraffic Traffic(const Json::Value& requests) {
  PublisherTraffic traffic;
  for (const Json::Value& request : requests) {
    const std::string path = request["path"].asString();
    if (path.rfind("/files/", 0) == 0) ++traffic.file_requests[path + " " + request["range"].asString()];
    if (path == "/repository") ++traffic.repository_requests;
  }
  return traffic;
}

// A folder stands where the last file goes. The game is fetched once for the
// run and its three retries, each retry costs one repository request, and
// once the folder is gone the next run installs without fetching anything.
TEST(BlockedInstall, FetchesTheGameOnceThroughTheRetriesAndTheNextRunNothingAgain) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration({{"Skiffet\\RetryTimes", "3"}});
  const std::vector<publisher::GameFile>& files = run.game().files;
  const std::string blocked = run.InstalledPath(files.back());
  fs::create_directories(blocked);

  EXPECT_EQ(run.Run(run.SilentArguments()), 170) << run.Output();
  const std::vector<std::string> log = run.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[Main]End, exit code:7300010"), std::string::npos) << log.back();
  PublisherTraffic traffic = Traffic(run.Requests());
  std::map<std::string, int> once;
  for (const publisher::GameFile& file : files) once[file.url_path + " "] = 1;
  EXPECT_EQ(traffic.file_requests, once) << "each file is fetched once, whole";
  EXPECT_EQ(traffic.repository_requests, 1 + 4) << "the program's own, and one per session";
  std::vector<std::string> differences = run.InstallDifferences();
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_NE(differences[0].find(files.back().path), std::string::npos) << differences[0];

  fs::remove(blocked);
  run.Control(R"({"clear_requests":true})");
  EXPECT_EQ(run.Run(run.SilentArguments()), 0) << run.Output();
  traffic = Traffic(run.Requests());
  EXPECT_TRUE(traffic.file_requests.empty()) << traffic.file_requests.begin()->first;
  EXPECT_EQ(traffic.repository_requests, 2);
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  EXPECT_FALSE(fs::exists(run.install_folder() + "/.skiffet-staging"));
  EXPECT_EQ(run.LauncherRuns().size(), 2u);
}

// Under umask 000 nothing the run makes, in the install folder or anywhere
// else, is writable by every user; the stores stay the user's alone.
TEST(PermissiveUmask, NothingTheRunMakesIsWritableByOtherUsers) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  const mode_t old_mask = umask(0);
  const int status = run.Run(run.SilentArguments());
  umask(old_mask);
  ASSERT_EQ(status, 0) << run.Output();
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;

  int looked_at = 0;
  for (const auto& entry : fs::recursive_directory_iterator(run.folder())) {
    const fs::file_status status = entry.symlink_status();
    // The demo launcher is the game, not the program: its record is its own.
    if (fs::is_symlink(status) || entry.path() == run.launcher_record_path()) continue;
    ++looked_at;
    EXPECT_EQ(status.permissions() & fs::perms::others_write, fs::perms::none)
        << entry.path() << " has mode " << std::oct << static_cast<unsigned>(status.permissions());
  }
  EXPECT_GT(looked_at, 20);
  for (const char* store : {"state/registry.json", "state/firewall.json"}) {
    EXPECT_EQ(fs::status(run.Path(store)).permissions(), fs::perms::owner_read | fs::perms::owner_write) << store;
  }
  const fs::perms install_folder = fs::status(run.install_folder()).permissions();
  EXPECT_EQ(install_folder, fs::perms::all & ~fs::perms::others_write);
  const fs::perms launcher = fs::status(run.install_folder() + "/launcher/" + WholeRun::kLauncherName).permissions();
  EXPECT_EQ(launcher, fs::perms::all & ~fs::perms::others_write);
}

}  // namespace
}  // namespace whole_run
