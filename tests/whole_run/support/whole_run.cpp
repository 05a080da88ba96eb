/*
 * Builds and drives the whole-run harness. The constructor lays out a program folder from the
 * build's files, StartPublisher serves a demo game on loopback, WriteConfiguration writes the
 * program's XML configuration, and Start or Run launch the program with the environment that
 * Environment assembles. The publisher's address, kept in publisher_base_url_, is shared by the
 * configuration, the environment and the JSON queries, so the publisher must be started before
 * those are written. InstallDifferences afterwards compares the install folder with the game's
 * files, inflating compressed ones with zlib.
 */
#include "whole_run/support/whole_run.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tools/publisher/short_link_endpoint.h"

namespace fs = std::filesystem;

// Read by Environment, which starts from the test's own settings.
extern char** environ;

namespace whole_run {
namespace {

// What the build puts beside the program, as a player's folder holds it.
const char* const kProgramFiles[] = {
    "orbweld-downloader", "orbweld-http.so", "orbweld-reg-import", "res.zip", "error_code.json",
    "install_script.dat", "skiffet"};
const char* const kOptionalProgramFiles[] = {"icon.ico"};

// Links (the same file system) or copies `from` to `to`, folders as a whole.
// The program finds its files through its own path, so a symbolic link would
// not do.
bool PlaceProgramFile(const fs::path& from, const fs::path& to) {
  // One error_code serves both creating the folder and iterating it; the folder case fails when
  // either set it or any entry could not be placed.
  std::error_code error;
  if (fs::is_directory(from)) {
    fs::create_directories(to, error);
    for (const auto& entry : fs::directory_iterator(from, error)) {
      if (!PlaceProgramFile(entry.path(), to / entry.path().filename())) return false;
    }
    return !error;
  }
  // A hard link fails across file systems or when `to` exists; a copy is then tried, and the
  // default copy also fails when `to` exists.
  fs::create_hard_link(from, to, error);
  if (!error) return true;
  return fs::copy_file(from, to, error);
}

// The engine's patience with a server that cannot be reached
// (engine/network_options.h).
constexpr const char* kServerPatienceSetting = "ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS";

// Everything before the first '=', so "A=b=c" is named "A"; a setting without '=' is its whole
// text.
std::string NameOf(const std::string& setting) { return setting.substr(0, setting.find('=')); }

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Key paths below the root element ("Skiffet\\RepoUri") as nested elements.
struct XmlElement {
  std::string text;
  std::vector<std::pair<std::string, XmlElement>> children;

  // Returns the child of that name or appends a new one, so keys sharing a prefix share an
  // element.
  XmlElement& Child(const std::string& name) {
    for (auto& [child_name, child] : children) {
      if (child_name == name) return child;
    }
    return children.emplace_back(name, XmlElement{}).second;
  }
  void Write(const std::string& name, std::string& out) const {
    out += "<" + name + ">" + XmlEscaped(text);
    for (const auto& [child_name, child] : children) child.Write(child_name, out);
    out += "</" + name + ">";
  }
};

// Each key walks down its backslash-separated parts: "Skiffet\\RepoUri" becomes a Skiffet element
// holding a RepoUri element with the value as text. The map is sorted, so elements come out in key
// order, all below one Quilldrop root.
std::string ConfigurationXml(const std::map<std::string, std::string>& values) {
  XmlElement root;
  for (const auto& [key, value] : values) {
    XmlElement* element = &root;
    size_t start = 0;
    while (true) {
      const size_t slash = key.find('\\', start);
      element = &element->Child(key.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    element->text = value;
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  root.Write("Quilldrop", xml);
  return xml + "\n";
}

std::string Inflate(const std::string& stored) {
  z_stream stream{};
  // inflateInit expects a zlib header; a failed setup gives an empty string.
  if (inflateInit(&stream) != Z_OK) return {};
  std::string out;
  char buffer[64 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  stream.avail_in = static_cast<uInt>(stored.size());
  int result = Z_OK;
  // Each pass fills up to 64 KB and appends what was written, so 100 KB of output takes two
  // passes. Any result other than Z_OK ends the loop, and only Z_STREAM_END counts, so truncated
  // or damaged data yields an empty string.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

std::string InstalledBytesOf(const publisher::GameFile& file) {
  // The whole stored copy is read at once; inflated when compressed, these are the bytes the
  // install should hold.
  std::string stored(file.stored->Size(), '\0');
  file.stored->Read(0, stored.size(), stored.data());
  return file.compressed ? Inflate(stored) : stored;
}

}  // namespace

publisher::DemoGameSettings SmallGame() {
  publisher::DemoGameSettings game;
  game.seed = 11;
  game.file_count = 4;
  game.total_bytes = 256 * 1024;
  game.store = publisher::StoreMode::kMixed;
  game.launcher_name = WholeRun::kLauncherName;
  game.launcher_program = ORBWELD_DEMO_LAUNCHER_PROGRAM;
  return game;
}

// `done` is checked before the deadline, so a condition that already holds succeeds even with a
// zero limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

WholeRun::WholeRun() {
  // Made up front so every folder named in a run's environment exists before the first run.
  for (const char* name : {"state", "config", "data", "cache", "home", "games"}) fs::create_directories(Path(name));
  fs::create_directories(Path("runtime"));
  // create_directories applies the umask, so mode 0700 is set explicitly.
  chmod(Path("runtime").c_str(), 0700);
  LayOutProgramFolder();
}

WholeRun::~WholeRun() {
  // Runs go before the publisher: each ProgramProcess destructor kills and reaps a program still
  // going.
  runs_.clear();  // kills what still runs
  StopPublisher();
}

void WholeRun::LayOutProgramFolder() {
  const fs::path build_folder = fs::path(ORBWELD_PROGRAM_PATH).parent_path();
  fs::create_directories(program_folder());
  for (const char* name : kProgramFiles) {
    // A non-fatal check, so every file that cannot be placed is reported, not just the first.
    EXPECT_TRUE(PlaceProgramFile(build_folder / name, fs::path(program_folder()) / name))
        << "cannot place " << (build_folder / name) << " in the program folder";
  }
  for (const char* name : kOptionalProgramFiles) {
    // An optional file is placed only when the build made it, and a failure to place it is not
    // reported.
    if (fs::exists(build_folder / name)) PlaceProgramFile(build_folder / name, fs::path(program_folder()) / name);
  }
  temp_.WriteFile("program/debug.ini", "");
  temp_.WriteFile("program/LogConfig.ini", "[Default]\nOutputDebugString=\nWriteToLogFile=ETVDWC\n");
}

bool WholeRun::StartPublisher(const publisher::DemoGameSettings& game, publisher::ServerSettings settings) {
  // Stops an earlier publisher and releases a held port first; game_ is then rebuilt from empty.
  StopPublisher();
  std::string why;
  game_ = {};
  if (!publisher::BuildDemoGame(game, game_, why)) {
    ADD_FAILURE() << "the demo game cannot be built: " << why;
    return false;
  }
  publisher_ = std::make_unique<publisher::PublisherServer>(game_, std::move(settings));
  if (!publisher_->Start(why)) {
    ADD_FAILURE() << "the publisher cannot start: " << why;
    publisher_.reset();
    return false;
  }
  // Kept apart from publisher_, so PublisherUrl and the queries still use this address after
  // StopPublisher.
  publisher_base_url_ = publisher_->base_url();
  return true;
}

void WholeRun::StopPublisher() {
  if (publisher_) publisher_->Stop();
  publisher_.reset();
  // Also releases a port held by TakeDownPublisher.
  if (held_port_socket_ >= 0) close(held_port_socket_);
  held_port_socket_ = -1;
}

void WholeRun::TakeDownPublisher() {
  if (!publisher_) return;
  const int port = publisher_->port();
  StopPublisher();
  // SO_REUSEADDR lets the bind succeed while the stopped server's connections linger; bound but
  // never listening, the port refuses every connection.
  held_port_socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  setsockopt(held_port_socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(held_port_socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << "the publisher's port " << port << " could not be held";
}

std::string WholeRun::PublisherUrl(const std::string& path) const { return publisher_base_url_ + path; }

namespace {

Json::Value GetJson(const std::string& base_url, const std::string& path) {
  // With no address yet no request is made; an unreachable server or a body that does not parse
  // also gives null.
  if (base_url.empty()) return Json::Value();
  httplib::Client client(base_url);
  client.set_read_timeout(20, 0);
  const httplib::Result result = client.Get(path);
  return result ? ParseJson(result->body) : Json::Value();
}

}  // namespace

Json::Value WholeRun::Requests() const { return GetJson(publisher_base_url_, "/requests"); }

Json::Value WholeRun::Reports() const { return GetJson(publisher_base_url_, "/reports"); }

Json::Value WholeRun::Control(const std::string& body) const {
  httplib::Client client(publisher_base_url_);
  client.set_read_timeout(20, 0);
  const httplib::Result result = client.Post("/control", body, "application/json");
  // The body is still parsed when the status is not 200; only a failed request gives null.
  EXPECT_TRUE(result && result->status == 200) << "control refused: " << body;
  return result ? ParseJson(result->body) : Json::Value();
}

void WholeRun::WriteConfiguration(const std::map<std::string, std::string>& values) const {
  // The two publisher addresses are built from the base URL, which stays empty until
  // StartPublisher succeeds.
  std::map<std::string, std::string> all = {
      {"Product\\GameID", "55555"},
      {"Product\\CompanyName", "Corvanta"},
      {"Product\\ProductName", "Orbweld"},
      {"Skiffet\\RepoUri", PublisherUrl("/repository")},
      {"Skiffet\\ReportUri", PublisherUrl("/report")},
      {"Skiffet\\BranchID", "1"},
      {"Skiffet\\RetryTimes", "0"},
      {"GameParam\\ExeName", kLauncherName},
      {"GameParam\\IsLauncher", "0"},
  };
  // A caller's key replaces the default of the same key or adds a new element.
  for (const auto& [key, value] : values) all[key] = value;
  temp_.WriteFile("program/Quilldrop.xml", ConfigurationXml(all));
}

std::vector<std::string> WholeRun::SilentArguments() const { return {"/S", "/D=" + install_folder()}; }

std::vector<std::string> WholeRun::Environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> ours = {
      "ORBWELD_STATE_DIR=" + Path("state"),
      "XDG_CONFIG_HOME=" + Path("config"),
      "XDG_DATA_HOME=" + Path("data"),
      "XDG_CACHE_HOME=" + Path("cache"),
      "XDG_RUNTIME_DIR=" + Path("runtime"),
      "HOME=" + Path("home"),
      "ORBWELD_DEMO_LAUNCHER_RECORD=" + launcher_record_path(),
      "ORBWELD_SHORT_LINK_URL=" + PublisherUrl(publisher::kShortLinkPath),
      std::string(kServerPatienceSetting) + "=1",
      "DISPLAY=",
      "WAYLAND_DISPLAY=",
  };
  ours.insert(ours.end(), extra.begin(), extra.end());
  std::map<std::string, std::string> by_name;
  // Entries are keyed by name, test environment first, then `ours` with `extra` last, so a later
  // entry wins: extra "DISPLAY=:5" replaces "DISPLAY=". The result holds one entry per name,
  // sorted by name.
  for (char** setting = environ; *setting != nullptr; ++setting) by_name[NameOf(*setting)] = *setting;
  for (const std::string& setting : ours) by_name[NameOf(setting)] = setting;
  std::vector<std::string> environment;
  for (const auto& [name, setting] : by_name) environment.push_back(setting);
  return environment;
}

std::unique_ptr<ProgramProcess> WholeRun::Start(const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& extra) {
  // The counter rises first, so the first run writes output-1.txt and each run has its own file.
  const std::string output = Path("output-" + std::to_string(++started_runs_) + ".txt");
  auto run = std::make_unique<ProgramProcess>(program_path(), arguments, Environment(extra), folder(), output);
  EXPECT_TRUE(run->started()) << "the program could not be started";
  // Output() reads this file, so it follows the last run started, not the last one ended.
  last_output_path_ = output;
  return run;
}

int WholeRun::Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                  std::chrono::milliseconds limit) {
  // Kept in runs_, so the destructor kills the program if it is still going.
  runs_.push_back(Start(arguments, extra));
  ProgramProcess& run = *runs_.back();
  const std::optional<int> status = run.Wait(limit);
  if (status) return *status;
  // Kill reaps the program before -1 is returned.
  run.Kill();
  ADD_FAILURE() << "the program had not ended after " << limit.count() << " ms and was killed";
  return -1;
}

std::string WholeRun::Output() const { return ReadFileBytes(last_output_path_); }

std::string WholeRun::InstalledPath(const publisher::GameFile& file) const {
  // Launcher files sit below <install>/launcher/, matching GameParam\IsLauncher 0; all others sit
  // directly below the install folder.
  return install_folder() + (file.root == publisher::FileRoot::kLauncher ? "/launcher/" : "/") + file.path;
}

std::vector<std::string> WholeRun::InstallDifferences() const {
  std::vector<std::string> differences;
  for (const publisher::GameFile& file : game_.files) {
    const std::string path = InstalledPath(file);
    // A missing path, or one that is not a regular file, is reported and not compared.
    if (!fs::is_regular_file(path)) {
      differences.push_back(file.url_path + ": not installed at " + path);
      continue;
    }
    const std::string installed = ReadFileBytes(path);
    const std::string expected = InstalledBytesOf(file);
    // Both the size against installed_size and the bytes against the expected ones are checked;
    // either mismatch yields one line.
    if (installed.size() != file.installed_size || installed != expected) {
      differences.push_back(file.url_path + ": " + std::to_string(installed.size()) + " bytes installed, " +
                            std::to_string(file.installed_size) + " expected, contents differ");
    }
  }
  return differences;
}

std::vector<std::string> WholeRun::FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // Iteration stops at the first error, so a missing folder gives an empty list rather than an
  // exception.
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
       entry.increment(error)) {
    if (entry->is_regular_file()) files.push_back(fs::relative(entry->path(), folder).string());
  }
  // Recursive iteration has no set order, so the relative paths are sorted.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace whole_run
