// The demo game's launcher. It does nothing but note how it was started:
// each run appends one line {"argv":[...],"cwd":"..."} to the file named by
// ORBWELD_DEMO_LAUNCHER_RECORD, else to "demo_launcher_runs.jsonl" beside
// itself, so that tests and the demo can see the downloader started it (and
// with which arguments and in which folder). Exits 0, or 1 when the record
// cannot be written.
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/executable_path.h"

namespace {

std::string RecordPath() {
  const char* named = std::getenv("ORBWELD_DEMO_LAUNCHER_RECORD");
  if (named != nullptr && *named != '\0') return named;
  return platform::ExecutableDir() + "/demo_launcher_runs.jsonl";
}

std::string RunLine(int argc, char** argv) {
  Json::Value run(Json::objectValue);
  run["argv"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < argc; ++i) run["argv"].append(argv[i]);
  std::error_code error;
  run["cwd"] = std::filesystem::current_path(error).string();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, run) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = RecordPath();
  const std::string line = RunLine(argc, argv);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line;
  out.close();
  if (!out) {
    std::cerr << "demo launcher: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
