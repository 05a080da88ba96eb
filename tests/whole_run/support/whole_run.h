#pragma once

#include <json/value.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "tools/publisher/demo_game.h"
#include "tools/publisher/publisher_server.h"
#include "whole_run/support/program_process.h"
#include "whole_run/support/run_records.h"

// The whole-run harness: the real program, as the build made it, run
// against a local publisher in the test's own process, with everything it
// touches inside one temporary folder.
//
//   WholeRun run;                              // lays out the folders below
//   ASSERT_TRUE(run.StartPublisher());         // SmallGame(), free loopback port
//   run.WriteConfiguration();                  // every address at the publisher
//   EXPECT_EQ(run.Run(run.SilentArguments()), 0);
//   run.InstallDifferences(), run.LogLines(), run.Reports(), run.RegistryStore() ...
//
// Folders (all below folder()):
//   program/   hard links to (or copies of) the program and every file the
//              build puts beside it (orbweld-http.so, orbweld-reg-import,
//              res.zip, skiffet/, error_code.json, install_script.dat,
//              icon.ico), debug.ini (so
//              Quilldrop.xml is read plain), LogConfig.ini (every level to
//              the log file) and Quilldrop.xml; the program writes Logs/ here
//   state/     ORBWELD_STATE_DIR: registry.json and firewall.json
//   config/, data/, cache/, runtime/ (mode 0700), home/
//              XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
//              XDG_RUNTIME_DIR (the single-instance lock) and HOME
//   games/Orbweld
//              install_folder(), the folder SilentArguments() give with /D=;
//              it does not exist before a run unless the test makes it
//   launcher_runs.jsonl
//              ORBWELD_DEMO_LAUNCHER_RECORD: one line per launcher start
//   output-N.txt
//              stdout and stderr of the N-th run (ProgramProcess::Output)
//
// Environment of every run: the test's own, then the variables above,
// ORBWELD_SHORT_LINK_URL at the publisher's lookup,
// ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS=1 (a publisher that is down fails
// a run within seconds, not minutes), DISPLAY and
// WAYLAND_DISPLAY empty (no window), then the run's own `extra` entries,
// which replace any of these by name (a windowed run passes DISPLAY=:N).
//
// Runs are bounded: Run() kills a program that has not ended within its
// limit. Nothing sleeps for a fixed time: WaitUntil polls a condition.
namespace whole_run {

// Four data files of mixed sizes, 256 KB in all; every second one and the
// launcher (the demo launcher program) stored compressed.
publisher::DemoGameSettings SmallGame();

// Polls `done` every 10 ms until it holds (true) or `limit` passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

class WholeRun {
 public:
  static constexpr std::chrono::seconds kRunLimit{90};
  // The configured executable name, served by the publisher as the launcher.
  static constexpr const char* kLauncherName = "orbweld-launcher";

  // Lays out the folders; a file that cannot be placed fails the test.
  WholeRun();
  // Kills runs still going and stops the publisher; the folder goes.
  ~WholeRun();
  WholeRun(const WholeRun&) = delete;
  WholeRun& operator=(const WholeRun&) = delete;

  // --- the publisher -------------------------------------------------------
  // Builds the game and serves it on a free port of 127.0.0.1; false when
  // it cannot (the reason goes to the test's output). The game's launcher
  // is served under `game`'s launcher name (SmallGame(): kLauncherName, the
  // configured executable name).
  bool StartPublisher(const publisher::DemoGameSettings& game = SmallGame(), publisher::ServerSettings settings = {});
  // Stops serving; the port stays in the configuration (a publisher down).
  void StopPublisher();
  // Stops serving and keeps the port bound without listening, so every
  // connection is refused and no other server can take the port meanwhile.
  void TakeDownPublisher();
  const publisher::DemoGame& game() const { return game_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string PublisherUrl(const std::string& path) const;
  // GET /requests, GET /reports; POST /control (the parsed answer).
  Json::Value Requests() const;
  Json::Value Reports() const;
  Json::Value Control(const std::string& body) const;

  // --- configuration -------------------------------------------------------
  // Writes program/Quilldrop.xml: Product\GameID 55555, Product\CompanyName
  // "Corvanta", Product\ProductName "Orbweld", Skiffet\RepoUri and
  // Skiffet\ReportUri at the publisher, Skiffet\BranchID 1,
  // Skiffet\RetryTimes 0, GameParam\ExeName kLauncherName, GameParam\IsLauncher
  // 0 (launcher files go to <install>/launcher/). `values` are keys below
  // Quilldrop ("GameParam\\MinNeedSize") that add to or replace those.
  void WriteConfiguration(const std::map<std::string, std::string>& values = {}) const;

  // --- folders -------------------------------------------------------------
  const std::string& folder() const { return temp_.path(); }
  std::string Path(const std::string& relative) const { return temp_.Path(relative); }
  std::string program_folder() const { return Path("program"); }
  std::string program_path() const { return Path("program/orbweld-downloader"); }
  std::string install_folder() const { return Path("games/Orbweld"); }
  std::string state_folder() const { return Path("state"); }
  std::string launcher_record_path() const { return Path("launcher_runs.jsonl"); }
  // {"/S", "/D=" + install_folder()}
  std::vector<std::string> SilentArguments() const;

  // --- runs ----------------------------------------------------------------
  // The environment a run gets (see above), `extra` last.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
  // Starts the program; the caller waits, signals or kills it.
  std::unique_ptr<ProgramProcess> Start(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& extra = {});
  // Runs the program to its end: its exit status, 1000 + a signal that
  // ended it, or -1 when it had not ended within `limit` (it is then
  // killed). A status other than expected is easier to read with Output().
  int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
          std::chrono::milliseconds limit = kRunLimit);
  // stdout and stderr of the last run started.
  std::string Output() const;

  // --- what runs left ------------------------------------------------------
  // Every log line of every run, oldest first.
  std::vector<std::string> LogLines() const { return ReadLogLines(Path("program/Logs")); }
  Json::Value RegistryStore() const { return ReadJsonFile(Path("state/registry.json")); }
  Json::Value FirewallStore() const { return ReadJsonFile(Path("state/firewall.json")); }
  std::vector<Json::Value> LauncherRuns() const { return ReadJsonLines(launcher_record_path()); }
  // Where the publisher's `file` is installed.
  std::string InstalledPath(const publisher::GameFile& file) const;
  // One line per publisher file that is not installed byte for byte (its
  // installed bytes: the stored ones, inflated when stored compressed);
  // empty when every file is.
  std::vector<std::string> InstallDifferences() const;
  // Every regular file below `folder`, relative to it, sorted.
  static std::vector<std::string> FilesBelow(const std::string& folder);

 private:
  void LayOutProgramFolder();

  TempFolder temp_;
  publisher::DemoGame game_;
  std::unique_ptr<publisher::PublisherServer> publisher_;
  int held_port_socket_ = -1;
  std::string publisher_base_url_;
  std::vector<std::unique_ptr<ProgramProcess>> runs_;
  std::string last_output_path_;
  int started_runs_ = 0;
};

}  // namespace whole_run
