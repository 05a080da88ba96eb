// The demo game's launcher. It notes how it was started: each run appends
// one line {"argv":[...],"cwd":"..."} to the file named by
// ORBWELD_DEMO_LAUNCHER_RECORD, else to "demo_launcher_runs.jsonl" beside
// itself, so that tests and the demo can see the downloader started it (and
// with which arguments and in which folder). Exits 0, or 1 when the record
// cannot be written.
//
// Started as the game (not as its installer, "-i") with a display, it also
// starts the demo game's window (orbweld-demo-game-window of the same build)
// with its own folder, which says that the game has started and closes on a
// click or after a few seconds. The window is a program of its own so that
// this one, which the publisher serves as the game's launcher, stays small.
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/executable_path.h"
#include "platform/process_start.h"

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

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

bool StartedAsInstaller(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "-i") == 0; }

// The window runs on by itself; without it the game has still started.
void StartGameWindow() {
  const std::string window_program = ORBWELD_DEMO_GAME_WINDOW_PATH;
  const int error = platform::StartDetachedProcess(window_program, {window_program, platform::ExecutableDir()}, "");
  if (error != 0) {
    std::cerr << "demo launcher: cannot start " << window_program << ": " << std::strerror(error) << "\n";
  }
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
  if (HasDisplay() && !StartedAsInstaller(argc, argv)) StartGameWindow();
  return 0;
}
