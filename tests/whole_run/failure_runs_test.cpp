#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

// Files of the player's own in the install folder before the run, named
// unlike any file of the game.
const std::map<std::string, std::string> kUserFiles = {
    {"my notes.txt", "notes of the player\n"},
    {"saves/slot 1.sav", std::string("\x00\x01 saved game \xFF", 16)},
};
constexpr const char* kStagingFolder = ".skiffet-staging/";

void PlaceUserFiles(const WholeRun& run) {
  for (const auto& [name, bytes] : kUserFiles) {
    std::filesystem::create_directories(std::filesystem::path(run.install_folder() + "/" + name).parent_path());
    std::ofstream(run.install_folder() + "/" + name, std::ios::binary) << bytes;
  }
}

// Every file of the player's is still there as it was.
void ExpectUserFilesKept(const WholeRun& run) {
  for (const auto& [name, bytes] : kUserFiles) {
    EXPECT_EQ(ReadFileBytes(run.install_folder() + "/" + name), bytes) << name;
  }
}

bool IsUserFile(const std::string& relative) { return kUserFiles.count(relative) != 0; }

struct FailureCase {
  const char* name;
  std::string faults;  // the publisher's fault rules for the run (JSON list)
  bool publisher_down;
  std::map<std::string, std::string> configuration;
  int status;             // the exit status
  std::string end_line;   // the log's last line, with the full code
  std::vector<std::string> why;  // parts of the one line that says why
  bool reports_failure;   // the download stage reports "download_failed"
};

// Free space is measured where the folder would be made; the configured
// need is the largest the configuration can hold (4 TiB).
constexpr const char* kLargestNeedKilobytes = "4294967295";

const FailureCase kFailures[] = {
    {"PublisherDown", "", true, {}, 162, "[Main]End, exit code:7300002",
     {"session 1 failed in step 1 with 7300002: server http", "Failed to connect to 127.0.0.1"}, true},
    // A server that fails every request is given up after the patience
    // window (1 s in these runs), with the code of its first failure.
    {"StatusThatNeverRecovers", R"([{"kind":"status","value":503}])", false, {}, 167,
     "[Main]End, exit code:7300007",
     {"session 1 failed in step 2 with 7300007: server http", "did not answer for", "returned error: 503"}, true},
    {"WrongBytes", R"([{"kind":"corrupt"}])", false, {}, 168, "[Main]End, exit code:7300008",
     {"session 1 failed in step 2 with 7300008: SHA-256 differs from the listed one for data/"}, true},
    {"NotEnoughFreeSpace", "", false, {{"GameParam\\MinNeedSize", kLargestNeedKilobytes}}, 201,
     "[Main]End, exit code:7200201",
     {"folder refused, no one can choose another[dir " + std::string("/"), "[msg Not enough space: 4096.0 GB needed"},
     false},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailedRun : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedRun, EndsWithItsStatusAndALineSayingWhyAndKeepsThePlayersFiles) {
  const FailureCase& c = GetParam();
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration(c.configuration);
  if (!c.faults.empty()) run.Control(R"({"faults":)" + c.faults + "}");
  if (c.publisher_down) run.TakeDownPublisher();
  PlaceUserFiles(run);
  if (c.status == 201) {
    struct statvfs figures {};
    ASSERT_EQ(statvfs(run.install_folder().c_str(), &figures), 0);
    if (static_cast<unsigned long long>(figures.f_bavail) * figures.f_frsize >= 4294967295ull * 1024) {
      GTEST_SKIP() << "this file system has more free space than any configured need";
    }
  }

  EXPECT_EQ(run.Run(run.SilentArguments()), c.status) << run.Output();

  const std::vector<std::string> log = run.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(c.end_line), std::string::npos) << log.back();
  std::vector<std::string> why = log;
  for (const std::string& part : c.why) why = LinesWith(why, part);
  EXPECT_EQ(why.size(), 1u) << "no single line says why";
  EXPECT_EQ(LinesWith(log, "OnReportData data={\"action\":\"download_failed\"").size(), c.reports_failure ? 1u : 0u);
  EXPECT_TRUE(run.LauncherRuns().empty());

  ExpectUserFilesKept(run);
  // Nothing but the player's files and the engine's staging folder, which
  // a later run resumes from.
  for (const std::string& file : WholeRun::FilesBelow(run.install_folder())) {
    EXPECT_TRUE(IsUserFile(file) || file.rfind(kStagingFolder, 0) == 0) << file << " was left in the folder";
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRun, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A second start while the first runs ends at once with 0; the first is
// not disturbed and completes.
TEST(SecondInstance, EndsAtOnceWhileTheFirstRunsOnUndisturbed) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  PlaceUserFiles(run);
  // The first run's file requests are held until the second has ended.
  run.Control(R"({"faults":[{"kind":"stall","value":0}]})");
  std::unique_ptr<ProgramProcess> first = run.Start(run.SilentArguments());
  ASSERT_TRUE(WaitUntil(
      [&run] {
        for (const Json::Value& request : run.Requests()) {
          if (request["faults"] == "stall") return true;
        }
        return false;
      },
      std::chrono::seconds(30)))
      << "the first run never asked for a file";

  EXPECT_EQ(run.Run(run.SilentArguments(), {}, std::chrono::seconds(20)), 0) << run.Output();
  EXPECT_FALSE(first->Wait(std::chrono::milliseconds(0)).has_value()) << "the first run ended with the second";

  run.Control(R"({"faults":[]})");
  EXPECT_EQ(first->Wait(WholeRun::kRunLimit), 0) << first->Output();
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  ExpectUserFilesKept(run);
  EXPECT_EQ(run.LauncherRuns().size(), 2u);  // the first run's installer and game, no more
  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(LinesWith(log, "[Main]End, exit code:").size(), 1u);
  EXPECT_EQ(LinesWith(log, "[StageSelectDir::DoSureDir()]").size(), 1u);
}

}  // namespace
}  // namespace whole_run
