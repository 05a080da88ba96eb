// Runs against a publisher that goes away: for a few seconds, for good, or
// by redirecting its https address to a plain one.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/support/test_certificate.h"
#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

using std::chrono::steady_clock;

constexpr const char* kPatienceSetting = "ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS";

// More files than the engine fetches at once, so that a file late in the
// list is asked for while others are under way. The throttled publisher
// sends one piece at a time in the order the requests came; five small files
// late in the first sixteen end first and bring the later requests, while
// the large ones before them hold a piece and wait for more.
publisher::DemoGameSettings ManyFilesGame() {
  publisher::DemoGameSettings game = SmallGame();
  game.seed = 29;
  game.file_sizes.assign(30, 160 * 1024);
  for (size_t small = 11; small <= 15; ++small) game.file_sizes[small] = 1024;
  return game;
}

// Where each request for each file began, in the order they came.
std::map<std::string, std::vector<uint64_t>> RequestStartsByFile(const Json::Value& requests) {
  std::map<std::string, std::vector<uint64_t>> starts;
  for (const Json::Value& request : requests) {
    const std::string path = request["path"].asString();
    if (path.rfind("/files/", 0) != 0) continue;
    const std::string range = request["range"].asString();
    starts[path].push_back(range.rfind("bytes=", 0) == 0 ? std::stoull(range.substr(6)) : 0);
  }
  return starts;
}

// The old engine spent four attempts per file within 1.75 s and failed; a
// server away for longer, but shorter than the patience, is now waited for,
// tried alone with growing delays, and every file goes on from its last byte.
TEST(UnreachableServer, AnOutageShorterThanThePatienceIsWaitedForAndNoByteIsFetchedTwice) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher(ManyFilesGame()));
  run.WriteConfiguration();
  run.Control(R"({"faults":[{"kind":"throttle","value":2097152},)"
              R"({"kind":"outage","value":3000,"count":1,"path":"/files/game/data/0020.dat"}]})");
  const steady_clock::time_point start = steady_clock::now();
  ASSERT_EQ(run.Run(run.SilentArguments(), {std::string(kPatienceSetting) + "=20"}), 0) << run.Output();
  EXPECT_GE(steady_clock::now() - start, std::chrono::seconds(3)) << "the outage did not happen";
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;

  // Each file is asked for from where the last request left it, never again
  // from an earlier byte; some were under way when the publisher went.
  bool continued = false;
  for (const auto& [path, starts] : RequestStartsByFile(run.Requests())) {
    for (size_t i = 1; i < starts.size(); ++i) {
      EXPECT_GE(starts[i], starts[i - 1]) << path << " was fetched again from an earlier byte";
      continued = continued || starts[i] > 0;
    }
  }
  EXPECT_TRUE(continued) << "no transfer was under way when the publisher went away";

  // One line when it went, one per try, one when it came back; a line per
  // file only for the transfers it cut.
  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(LinesWith(log, "does not answer (").size() - LinesWith(log, "still does not answer").size(), 1u);
  EXPECT_LE(LinesWith(log, "still does not answer").size(), 4u);
  EXPECT_EQ(LinesWith(log, "answers again").size(), 1u);
  EXPECT_LE(LinesWith(log, "), trying again").size(), 16u);
  EXPECT_TRUE(LinesWith(log, "failed in step").empty());
}

// Connections refused for 1.3 s in the middle of a game of 1000 files: the
// files started meanwhile failed at once, one after the other, and each was
// later counted as a failure of its own with a line of its own, since the
// server had sent bytes again by the time it was looked at (hundreds of
// lines). Now only the transfers under way when it went have such a line;
// the server has its own.
TEST(UnreachableServer, ABriefOutageOfAGameOfManyFilesLogsAtMostOneRetryPerTransfer) {
  WholeRun run;
  publisher::DemoGameSettings game = SmallGame();
  game.seed = 31;
  game.file_count = 1000;
  game.total_bytes = 16 << 20;
  game.store = publisher::StoreMode::kPlain;
  ASSERT_TRUE(run.StartPublisher(game));
  run.WriteConfiguration();
  run.Control(R"({"faults":[{"kind":"outage","value":1300,"count":1,"path":"/files/game/data/0200.dat"}]})");
  ASSERT_EQ(run.Run(run.SilentArguments(), {std::string(kPatienceSetting) + "=20"}), 0) << run.Output();
  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(LinesWith(log, "does not answer (").size() - LinesWith(log, "still does not answer").size(), 1u);
  EXPECT_EQ(LinesWith(log, "answers again").size(), 1u);
  EXPECT_LE(LinesWith(log, "), trying again").size(), 16u);
}

// Down for good: each session gives the server its patience (1 s here) and
// fails with the code of its own first failure; the stage's retries follow,
// and the run ends with the last session's code.
TEST(UnreachableServer, AServerDownForGoodFailsEachSessionAfterThePatience) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration({{"Skiffet\\RetryTimes", "3"}});
  run.Control(R"({"faults":[{"kind":"outage","value":0,"count":1,"path":"*"}]})");
  const steady_clock::time_point start = steady_clock::now();
  EXPECT_EQ(run.Run(run.SilentArguments()), 162) << run.Output();
  EXPECT_GE(steady_clock::now() - start, std::chrono::seconds(4)) << "a session did not wait for its patience";

  const std::vector<std::string> log = run.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[Main]End, exit code:7300002"), std::string::npos) << log.back();
  EXPECT_EQ(FirstMissingInOrder(log, {"session 1 failed in step 2 with 7300006: server http://127.0.0.1:",
                                      "session 2 failed in step 1 with 7300002: server http://127.0.0.1:",
                                      "session 3 failed in step 1 with 7300002: server http://127.0.0.1:",
                                      "session 4 failed in step 1 with 7300002: server http://127.0.0.1:"}),
            "");
  EXPECT_EQ(LinesWith(log, "did not answer for ").size(), 4u);
  // A server in trouble: one line when it goes, one per try, per session.
  EXPECT_LE(LinesWith(log, "does not answer (").size(), 4u * 3);
  EXPECT_TRUE(run.LauncherRuns().empty());
}

// An https repository whose answer redirects to plain http: whoever is on
// the path would choose the files. The engine refuses the redirect; the
// plain server hears nothing and nothing is installed.
TEST(UnreachableServer, AnHttpsRepositoryRedirectedToPlainHttpIsRefused) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());  // the plain one, which the redirect names
  const TestCertificate certificate = MakeTestCertificate(run.folder());
  ASSERT_FALSE(certificate.certificate_path.empty());
  publisher::ServerSettings https_settings;
  https_settings.tls_certificate = certificate.certificate_path;
  https_settings.tls_key = certificate.key_path;
  https_settings.redirect_target = run.PublisherUrl("");
  publisher::FaultRule redirect;
  std::string why;
  ASSERT_TRUE(publisher::ParseFaultOption("redirect,307,0,/repository", redirect, why)) << why;
  https_settings.faults.push_back(redirect);
  publisher::PublisherServer https(run.game(), https_settings);
  ASSERT_TRUE(https.Start(why)) << why;
  run.WriteConfiguration({{"Skiffet\\RepoUri", https.base_url() + "/repository"}});

  EXPECT_EQ(run.Run(run.SilentArguments(), {"ORBWELD_ENGINE_CA_BUNDLE=" + certificate.certificate_path}), 175)
      << run.Output();
  https.Stop();
  const std::vector<std::string> log = run.LogLines();
  EXPECT_EQ(LinesWith(log, "session 1 failed in step 1 with 7300015: redirect from " + https.base_url() +
                               "/repository to " + run.PublisherUrl("/repository") + " refused")
                .size(),
            1u);
  for (const Json::Value& request : run.Requests()) {
    const std::string path = request["path"].asString();
    EXPECT_TRUE(path != "/repository" && path.rfind("/files/", 0) != 0) << "the plain server was asked for " << path;
  }
  EXPECT_FALSE(std::filesystem::exists(run.install_folder() + "/launcher"));
  for (const std::string& file : WholeRun::FilesBelow(run.install_folder())) ADD_FAILURE() << file << " was written";
}

}  // namespace
}  // namespace whole_run
