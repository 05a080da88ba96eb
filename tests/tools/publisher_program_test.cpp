/*
 * Runs the built publisher program and the demo launcher as child processes and checks them from
 * outside. On start the publisher prints, in order, a listening line with its port, then the
 * repository, report and short-link URLs. It then serves over HTTP with the faults and delays
 * given on its command line, and exits with status 0 on SIGTERM or SIGINT. A bad option makes it
 * exit with status 2 before printing anything. The demo launcher appends one JSON line per run,
 * holding its argv and working folder, to the file named by ORBWELD_DEMO_LAUNCHER_RECORD, or
 * beside itself when that is empty.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_folder.h"
#include "tools/support/child_program.h"
#include "tools/support/publisher_fixture.h"

namespace {

using std::chrono::milliseconds;

// Waits for the program to print a line and to exit.
constexpr milliseconds kStartWait{20000};
constexpr milliseconds kExitWait{5000};

TEST(PublisherProgram, ServesWithItsCommandLineFaultsAndStopsCleanlyOnEachStopSignal) {
  // A fresh program for each signal, so both stop paths are checked from a running server.
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // Port 0 lets the system choose a free port, which is read back from the first line. The
    // status fault answers the first file request with 429. The first repository request takes the
    // 0 delay and the next takes 250 ms.
    ChildProgram program(
        ORBWELD_PUBLISHER_PROGRAM,
        {"--port", "0", "--files", "2", "--total-bytes", "5000", "--repository-path", "/repo/info", "--report-path",
         "/events", "--long-code", "the-long-code", "--fault", "status,429,1", "--repository-delays", "0,250"});
    const std::optional<std::string> first = program.ReadLine(kStartWait);
    ASSERT_TRUE(first);
    const int port = PortOfListeningLine(*first);
    ASSERT_GT(port, 0) << *first;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Each later line names a full URL built from the same base.
    EXPECT_EQ(program.ReadLine(kStartWait), "repository " + base + "/repo/info");
    EXPECT_EQ(program.ReadLine(kStartWait), "report " + base + "/events");
    EXPECT_EQ(program.ReadLine(kStartWait),
              "short-link " + base + "/api/v1/trevane.platform.game.MarlowProxy/Short2Long");

    httplib::Client client("127.0.0.1", port);
    const httplib::Result answer = client.Post("/repo/info", R"({"game_id":55555,"branch_id":1})", "application/json");
    ASSERT_TRUE(answer);
    Json::Value root;
    ASSERT_TRUE(ParseJsonText(answer->body, root));
    EXPECT_EQ(root["result"]["error_code"], 0);
    const httplib::Result control = client.Get("/control");
    ASSERT_TRUE(control);
    ASSERT_TRUE(ParseJsonText(control->body, root));
    // The first repository request used the 0 delay, leaving only the 250 ms one.
    EXPECT_EQ(root["repository_delays"].size(), 1u) << "the first request took the first delay";
    EXPECT_EQ(root["repository_delays"][0], 250);
    const httplib::Result report = client.Post("/events", R"({"action":"launch_downloader"})", "application/json");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 200);
    const httplib::Result lookup = client.Post("/api/v1/trevane.platform.game.MarlowProxy/Short2Long?game_id=1",
                                               R"({"code":"ssss"})", "application/json");
    ASSERT_TRUE(lookup);
    // The answer carries the --long-code value as JSON, with a trailing newline.
    EXPECT_EQ(lookup->body, "{\"code\":\"the-long-code\"}\n");
    // The status fault has count 1, so only the first file fetch gets 429.
    EXPECT_EQ(client.Get("/files/game/data/0000.dat")->status, 429);
    EXPECT_EQ(client.Get("/files/game/data/0000.dat")->status, 200);
    // The launcher is the demo launcher program, under the default name.
    const httplib::Result launcher = client.Get("/files/launcher/orbweld-launcher");
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->body, ReadFileBytes(ORBWELD_DEMO_LAUNCHER_PROGRAM));

    // The exit status must be 0 after either signal.
    program.Signal(signal_number);
    EXPECT_EQ(program.WaitExit(kExitWait), 0);
  }
}

// Among the refusals are a port out of range or with letters, a launcher name with a slash or
// "..", and a certificate without a key. Others are a redirect fault without --redirect-to, and a
// repository path that is relative or under /files.
TEST(PublisherProgram, RefusesOptionsItCannotHonour) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--port"},
      {"--port", "65536"},
      {"--port", "12ab"},
      {"--store", "zip"},
      {"--launcher-name", "bin/launcher"},
      {"--launcher-name", ".."},
      {"--tls-cert", "cert.pem"},
      {"--files", "100001"},
      {"--store", "compressed", "--total-bytes", "5000000000"},
      {"--file-sizes", "1,,2"},
      {"--fault", "explode,1"},
      {"--repository-delays", "100,-1"},
      {"--fault", "redirect,307"},  // no --redirect-to
      {"--redirect-to", "ftp://127.0.0.1:21"},
      {"--redirect-to", "http://127.0.0.1:8080/"},
      {"--repository-path", "/files/repo"},
      {"--repository-path", "repo"},
      {"--branch-id", "2147483648"},
      {"--report-path", "/repository"},
      {"--report-path", "/re.port"},
      {"--long-code"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
    ChildProgram program(ORBWELD_PUBLISHER_PROGRAM, arguments);
    // No listening line within the wait shows the program refused before serving.
    EXPECT_EQ(program.ReadLine(kExitWait), std::nullopt);  // never listened
    EXPECT_EQ(program.WaitExit(kExitWait), 2);
  }
}

// Reads a JSON-lines record, one run per line. A missing file reads as no runs, and each line must
// parse.
std::vector<Json::Value> RecordedRuns(const std::string& path) {
  std::ifstream in(path);
  std::vector<Json::Value> runs;
  for (std::string line; std::getline(in, line);) {
    Json::Value run;
    EXPECT_TRUE(ParseJsonText(line, run)) << line;
    runs.push_back(run);
  }
  return runs;
}

TEST(DemoLauncher, RecordsEachRunsArgumentsAndFolderWhereItIsTold) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("work"));
  const std::string record = folder.Path("runs.jsonl");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-i", "a \"quoted\" argument"}, std::vector<std::string>{}}) {
    // The variable names the record file, and the launcher runs in "work" so the recorded cwd can
    // be checked.
    ChildProgram launcher(ORBWELD_DEMO_LAUNCHER_PROGRAM, arguments, {"ORBWELD_DEMO_LAUNCHER_RECORD=" + record},
                          folder.Path("work"));
    EXPECT_EQ(launcher.WaitExit(kExitWait), 0);
  }
  const std::vector<Json::Value> runs = RecordedRuns(record);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["argv"].size(), 3u);
  // argv[0] is the path the program was started with, and the quoted argument arrives unchanged.
  EXPECT_EQ(runs[0]["argv"][0], ORBWELD_DEMO_LAUNCHER_PROGRAM);
  EXPECT_EQ(runs[0]["argv"][1], "-i");
  EXPECT_EQ(runs[0]["argv"][2], "a \"quoted\" argument");
  EXPECT_EQ(runs[0]["cwd"], folder.Path("work"));
  // A run with no arguments records only argv[0].
  EXPECT_EQ(runs[1]["argv"].size(), 1u);
}

TEST(DemoLauncher, RecordsBesideItselfWithoutTheVariableAndFailsWhenItCannotWrite) {
  TempFolder folder;
  const std::string copy = folder.Path("game-launcher");
  std::filesystem::copy_file(ORBWELD_DEMO_LAUNCHER_PROGRAM, copy);
  // An empty variable sends the record to demo_launcher_runs.jsonl beside the executable. The test
  // runs a copy so that file lands in the temporary folder.
  ChildProgram launcher(copy, {"--play"}, {"ORBWELD_DEMO_LAUNCHER_RECORD="}, folder.path());
  EXPECT_EQ(launcher.WaitExit(kExitWait), 0);
  const std::vector<Json::Value> runs = RecordedRuns(folder.Path("demo_launcher_runs.jsonl"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"][1], "--play");

  ChildProgram failing(copy, {}, {"ORBWELD_DEMO_LAUNCHER_RECORD=" + folder.Path("no/such/folder/runs")});
  // A record path in a missing folder cannot be written, and the launcher exits with 1.
  EXPECT_EQ(failing.WaitExit(kExitWait), 1);
}

}  // namespace
