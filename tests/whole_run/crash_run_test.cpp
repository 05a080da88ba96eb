#include <gtest/gtest.h>
#include <json/json.h>

#include <csignal>
#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

bool AFileRequestIsHeld(const WholeRun& run) {
  for (const Json::Value& request : run.Requests()) {
    if (request["faults"] == "stall") return true;
  }
  return false;
}

// A crash in the middle of a download reaches the publisher as a "crash"
// report naming where it happened, and leaves a dump of that name beside
// the program; the process then dies of its signal.
TEST(CrashedRun, ReachesThePublisherAsACrashReportAndLeavesItsDump) {
  WholeRun run;
  ASSERT_TRUE(run.StartPublisher());
  run.WriteConfiguration();
  run.Control(R"({"faults":[{"kind":"stall","value":0}]})");
  std::unique_ptr<ProgramProcess> program = run.Start(run.SilentArguments());
  ASSERT_TRUE(WaitUntil([&run] { return AFileRequestIsHeld(run); }, std::chrono::seconds(30)));

  program->Signal(SIGSEGV);
  EXPECT_EQ(program->Wait(std::chrono::seconds(30)), 1000 + SIGSEGV) << program->Output();

  Json::Value crash;
  for (const Json::Value& report : run.Reports()) {
    if (report["action"] == "crash") crash = report;
  }
  ASSERT_TRUE(crash.isObject()) << "no crash report reached the publisher";
  EXPECT_EQ(crash["subaction"], "main_process_crash");
  const Json::Value ext = ParseJson(crash["ext_content"].asString());
  const std::string address = ext["crash_info"].asString();
  ASSERT_FALSE(address.empty());
  // The report names the address with leading zeros, the dump without.
  const std::string dump_name = address.substr(address.find_first_not_of('0')) + ".dmp";
  std::vector<std::string> dumps;
  for (const std::string& file : WholeRun::FilesBelow(run.program_folder())) {
    if (file.size() > 4 && file.substr(file.size() - 4) == ".dmp") dumps.push_back(file);
  }
  EXPECT_EQ(dumps, std::vector<std::string>{dump_name});
  EXPECT_EQ(ext["version_id"], "1.0.0.1");  // prepared once the repository had answered
  EXPECT_TRUE(run.LauncherRuns().empty());
}

}  // namespace
}  // namespace whole_run
