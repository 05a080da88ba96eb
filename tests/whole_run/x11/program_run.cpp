/*
 * Drives one run of the downloader under X11 and reads what it leaves behind. StartPublisher must
 * come first: it starts the publisher and takes its port and repository URL, which PrepareProgram
 * writes into the configuration beside a copy of the program, and StartProgram then launches that
 * copy with every folder it writes in placed inside the temp folder. The program records its
 * windows and controls in layout.txt; Layout parses that record, and the wait, click and text
 * helpers poll it until a condition holds, then act with xdotool at the control's centre on
 * screen. The remaining helpers read the publisher's request log and file list, staged .part
 * bytes, launcher records and logs.
 */
#include "whole_run/x11/program_run.h"

#include <httplib.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/golden_image.h"
// Xlib's macros come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace whole_run {

namespace fs = std::filesystem;

namespace {

// kStartWait bounds each publisher start line; kPoll is the interval between checks in WaitUntil.
constexpr milliseconds kStartWait{20000};
constexpr milliseconds kPoll{20};
// Beside the program, as the build puts them.
const char* const kBesideProgram[] = {"orbweld-http.so",    "orbweld-reg-import", "res.zip", "error_code.json",
                                      "install_script.dat", "icon.ico",           "skiffet"};

bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// Splits at tabs; an empty field in the middle stays, a trailing one does not: "a\t\tb" gives "a",
// "", "b", while "a\t" gives only "a".
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream parts(line);
  for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
  return fields;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // \t, \n and \r become their control characters; any other escaped character stands for
    // itself, so "\\\\" gives one backslash.
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

Rect RectOf(const std::vector<std::string>& fields, size_t first) {
  // Four consecutive fields in Rect's member order; atoi turns a field that is not a number into
  // 0.
  return {std::atoi(fields[first].c_str()), std::atoi(fields[first + 1].c_str()),
          std::atoi(fields[first + 2].c_str()), std::atoi(fields[first + 3].c_str())};
}

// Our log files are UTF-16LE with a byte-order mark.
std::string Utf16LeToUtf8(const std::string& bytes) {
  std::string out;
  // Reads little-endian 16-bit units; an odd byte at the end is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      // A high surrogate joins the next unit into one code point: D83D then DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    // The byte-order mark is dropped wherever it appears, not only at the start.
    if (unit == 0xFEFF) continue;
    // Encoded to UTF-8 by range: 0xE9, for instance, falls in the two-byte range and becomes C3
    // A9.
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | unit >> 6);
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      out += static_cast<char>(0xE0 | unit >> 12);
      out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | unit >> 18);
      out += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// A copy the program runs from: it keeps its configuration and logs beside
// itself, so it must not run from the build folder.
void CopyBeside(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // Recursive, so a companion that is a folder is copied with everything in it.
  fs::copy(from, to, fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << from << ": " << error.message();
}

}  // namespace

const ControlState* WindowLayout::Find(const std::string& name) const {
  const auto it = controls.find(name);
  // nullptr when the record has no control of this name.
  return it != controls.end() ? &it->second : nullptr;
}

uint64_t Game::Bytes() const {
  uint64_t total = 0;
  for (uint64_t size : file_sizes) total += size;
  return total;
}

ProgramRun::ProgramRun() = default;

ProgramRun::~ProgramRun() {
  // The program first: its transfers must not meet a publisher that is gone.
  program_.reset();
  if (publisher_ != nullptr) {
    // SIGTERM first, then up to 5 s for the publisher to leave.
    publisher_->Signal(SIGTERM);
    publisher_->WaitExit(milliseconds(5000));
  }
}

bool ProgramRun::HaveDisplay(std::string* why) {
  // Both variables must be set, and xdotool must be found on PATH, before any case runs.
  if (std::getenv("ORBWELD_KIT_XVFB") == nullptr || std::getenv("DISPLAY") == nullptr) {
    *why = "X11 tests skipped: they run only on the virtual display of tests/kit/run_under_xvfb.sh";
    return false;
  }
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    *why = "X11 tests skipped: xdotool is not installed (scripts/setup installs it)";
    return false;
  }
  return true;
}

// The condition is checked before the deadline each time, so one that already holds returns true
// even with no time to wait.
bool ProgramRun::WaitUntil(const std::function<bool()>& done, milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

void ProgramRun::StartPublisher(const Game& game) {
  std::string sizes;
  // Sizes are joined with commas: {120000, 60000} gives "120000,60000".
  for (uint64_t size : game.file_sizes) sizes += (sizes.empty() ? "" : ",") + std::to_string(size);
  // The game's launcher records its runs as the demo launcher does, but its
  // size is the same in every build, so the window's sizes and percentages
  // are too, and it opens no window of its own over the one under test.
  temp_.WriteFile("launcher.sh",
                  "#!/bin/sh\n"
                  "{ printf '{\"argv\":[\"%s\"' \"$0\"; for a in \"$@\"; do printf ',\"%s\"' \"$a\"; done;\n"
                  "  printf '],\"cwd\":\"%s\"}\\n' \"$(pwd)\"; } >>\"$ORBWELD_DEMO_LAUNCHER_RECORD\"\n");
  // Made executable, since the publisher is given this script as the game's launcher.
  chmod(temp_.Path("launcher.sh").c_str(), 0755);
  // Port 0 lets the system choose; the port actually used is read from the publisher's first line.
  std::vector<std::string> arguments{"--port", "0", "--file-sizes", sizes, "--store", "plain",
                                     "--launcher-program", temp_.Path("launcher.sh")};
  for (const std::string& fault : game.faults) {
    arguments.push_back("--fault");
    arguments.push_back(fault);
  }
  publisher_ = std::make_unique<ChildProgram>(ORBWELD_PUBLISHER_PROGRAM, arguments);
  const std::optional<std::string> listening = publisher_->ReadLine(kStartWait);
  ASSERT_TRUE(listening);
  port_ = PortOfListeningLine(*listening);
  ASSERT_GT(port_, 0) << *listening;
  // The second line must be "repository " followed by the URL, which is kept without that prefix.
  const std::optional<std::string> repository = publisher_->ReadLine(kStartWait);
  ASSERT_TRUE(repository && repository->rfind("repository ", 0) == 0);
  repository_url_ = repository->substr(std::string("repository ").size());
}

void ProgramRun::PrepareProgram(const std::string& extra_config, int retry_times) {
  program_dir_ = temp_.Path("program");
  fs::create_directories(program_dir_);
  // The companions in kBesideProgram are taken from the folder the program was built in.
  const fs::path build_dir = fs::path(ORBWELD_PROGRAM).parent_path();
  CopyBeside(ORBWELD_PROGRAM, fs::path(program_dir_) / "orbweld-downloader");
  for (const char* name : kBesideProgram) CopyBeside(build_dir / name, fs::path(program_dir_) / name);
  temp_.WriteFile("program/debug.ini", "");
  temp_.WriteFile("program/LogConfig.ini", "[Default]\nOutputDebugString=\nWriteToLogFile=ETVDWC\n");
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  const std::string retries = std::to_string(retry_times);
  // The repository URL comes from StartPublisher, the report URI uses the same origin, and
  // extra_config is placed inside the root element after every fixed section.
  temp_.WriteFile("program/Quilldrop.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Quilldrop>"
                  "<Product><GameID>55555</GameID><ProductName>Orbweld</ProductName></Product>"
                  "<Skiffet><RepoUri>" +
                      repository_url_ +
                      "</RepoUri><BranchID>1</BranchID>"
                      "<ReportUri>" +
                      origin + "/report</ReportUri><RetryTimes>" + retries +
                      "</RetryTimes></Skiffet>"
                      "<GameParam><ExeName>orbweld-launcher</ExeName><IsLauncher>0</IsLauncher>"
                      "<MinNeedSize>1024</MinNeedSize></GameParam>"
                      "<UISetting><Language>en_US</Language><LaunchShouldSure>1</LaunchShouldSure></UISetting>" +
                      extra_config + "</Quilldrop>\n");
  for (const char* folder : {"state", "config", "data", "home"}) fs::create_directories(temp_.Path(folder));
  fs::create_directories(temp_.Path("runtime"));
  // Owner-only access, as the XDG base directory rules require of XDG_RUNTIME_DIR.
  chmod(temp_.Path("runtime").c_str(), 0700);
}

void ProgramRun::StartProgram(const std::vector<std::string>& arguments) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  // LC_ALL and LC_MESSAGES are set empty, so LANG alone chooses the locale; the child works in the
  // temp folder.
  program_ = std::make_unique<ChildProgram>(
      program_dir_ + "/orbweld-downloader", arguments,
      std::vector<std::string>{"ORBWELD_STATE_DIR=" + temp_.Path("state"),
                               "XDG_CONFIG_HOME=" + temp_.Path("config"), "XDG_DATA_HOME=" + temp_.Path("data"),
                               "XDG_RUNTIME_DIR=" + temp_.Path("runtime"), "HOME=" + temp_.Path("home"),
                               "ORBWELD_DEMO_LAUNCHER_RECORD=" + temp_.Path("launcher_runs.jsonl"),
                               "ORBWELD_SHORT_LINK_URL=" + origin + "/short-link",
                               "ORBWELD_KIT_LAYOUT_FILE=" + temp_.Path("layout.txt"), "ORBWELD_FOLDER_CHOOSER=kit",
                               "LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"},
      temp_.path());
}

std::optional<int> ProgramRun::WaitExit(milliseconds wait) {
  // nullopt too when StartProgram was never called.
  return program_ != nullptr ? program_->WaitExit(wait) : std::nullopt;
}

// Each fault reads "kind,value,count,path" with trailing parts optional: "status,404,1,/files/x"
// becomes {"kind":"status","value":404,"count":1,"path":"/files/x"}. An empty fault makes
// parts.at(0) throw, and a value or count that is not a number makes stoll throw.
void ProgramRun::SetFaults(const std::vector<std::string>& faults) {
  Json::Value body(Json::objectValue);
  body["faults"] = Json::Value(Json::arrayValue);
  for (const std::string& fault : faults) {
    std::vector<std::string> parts;
    std::istringstream in(fault);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    Json::Value rule(Json::objectValue);
    rule["kind"] = parts.at(0);
    if (parts.size() > 1) rule["value"] = Json::Int64(std::stoll(parts[1]));
    if (parts.size() > 2) rule["count"] = Json::Int64(std::stoll(parts[2]));
    if (parts.size() > 3) rule["path"] = parts[3];
    body["faults"].append(rule);
  }
  httplib::Client client("127.0.0.1", port_);
  const httplib::Result answer = client.Post("/control", Json::FastWriter().write(body), "application/json");
  ASSERT_TRUE(answer);
  // The publisher must accept the rules with status 200.
  ASSERT_EQ(answer->status, 200) << answer->body;
}

Json::Value ProgramRun::Requests() const {
  httplib::Client client("127.0.0.1", port_);
  const httplib::Result answer = client.Get("/requests");
  Json::Value requests;
  // A null value when the publisher does not answer or its answer is not JSON.
  if (answer) ParseJson(answer->body, requests);
  return requests;
}

std::map<std::string, uint64_t> ProgramRun::ServedFiles() const {
  httplib::Client client("127.0.0.1", port_);
  const std::string path = repository_url_.substr(repository_url_.find('/', std::string("http://").size()));
  // The ids match those PrepareProgram writes into the configuration.
  const httplib::Result answer = client.Post(path, R"({"game_id":55555,"branch_id":1})", "application/json");
  std::map<std::string, uint64_t> files;
  Json::Value root;
  if (!answer || !ParseJson(answer->body, root)) return files;
  for (const char* list : {"version_info", "launcher_version_info"}) {
    Json::Value elements;
    // cos_repo_files holds JSON as a string, so it is parsed a second time; a list that fails to
    // parse is skipped.
    if (!ParseJson(root[list]["cos_repo_files"].asString(), elements)) continue;
    for (const Json::Value& element : elements) {
      const std::string url = element["url"].asString();
      // Keyed by each file URL's path, mapped to its repository size.
      files[url.substr(url.find('/', std::string("http://").size()))] = element["repository_size"].asUInt64();
    }
  }
  return files;
}

std::vector<WindowLayout> ProgramRun::Layout() const {
  std::vector<WindowLayout> windows;
  std::istringstream in(ReadFileBytes(temp_.Path("layout.txt")));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = SplitTabs(line);
    // A window line has exactly six fields: the tag, the caption and four rectangle numbers.
    if (fields.size() == 6 && fields[0] == "window") {
      windows.push_back({Unescape(fields[1]), RectOf(fields, 2), {}});
    } else if (fields.size() >= 10 && fields[0] == "control" && !windows.empty()) {
      ControlState state{fields[2], RectOf(fields, 3), fields[7] == "1", fields[8] == "1", fields[9] == "1",
                         fields.size() > 10 ? Unescape(fields[10]) : std::string()};
      windows.back().controls[Unescape(fields[1])] = state;
    }
  }
  return windows;
}

std::optional<WindowLayout> ProgramRun::Window(const std::string& caption) const {
  // The first window with this caption wins.
  for (WindowLayout& window : Layout()) {
    if (window.caption == caption) return window;
  }
  return std::nullopt;
}

bool ProgramRun::WaitForWindow(const std::string& caption, const std::function<bool(const WindowLayout&)>& check,
                                milliseconds wait) const {
  return WaitUntil(
      [&] {
        // Re-reads the record each time, so every check sees the program's latest write.
        const std::optional<WindowLayout> window = Window(caption);
        return window && check(*window);
      },
      wait);
}

bool ProgramRun::WaitShown(const std::string& control, bool shown, const std::string& caption) const {
  return WaitForWindow(caption, [&](const WindowLayout& window) {
    const ControlState* state = window.Find(control);
    // A control missing from the record matches neither way, so waiting for it to be hidden needs
    // it present and hidden.
    return state != nullptr && state->shown == shown;
  });
}

std::string ProgramRun::TextOf(const std::string& control, const std::string& caption) const {
  // An empty string when the control is not shown within the wait.
  if (!WaitShown(control, true, caption)) return "";
  const std::optional<WindowLayout> window = Window(caption);
  const ControlState* state = window ? window->Find(control) : nullptr;
  return state != nullptr ? state->text : "";
}

void ProgramRun::Xdotool(const std::string& arguments) {
  // A nonzero exit from xdotool fails the current test.
  ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

// Moves the pointer off the window before a screenshot.
void ProgramRun::PointerAway() { Xdotool("mousemove --sync 1020 764"); }

bool ProgramRun::Click(const std::string& control, const std::string& caption) const {
  std::optional<WindowLayout> window;
  // The layout that passed the check is kept, so the click uses the same coordinates that were
  // found shown and enabled.
  const bool ready = WaitForWindow(caption, [&](const WindowLayout& w) {
    const ControlState* state = w.Find(control);
    if (state == nullptr || !state->shown || !state->enabled) return false;
    window = w;
    return true;
  });
  if (!ready) return false;
  const Rect& rect = window->controls.at(control).rect;
  // Control rectangles are relative to their window, so the window's left and top are added to
  // reach screen coordinates.
  Xdotool("mousemove --sync " + std::to_string(window->rect.left + rect.CenterX()) + " " +
          std::to_string(window->rect.top + rect.CenterY()) + " click 1");
  return true;
}

bool ProgramRun::ClickText(const std::string& text, const std::string& caption) const {
  std::optional<WindowLayout> window;
  Rect rect;
  // Clicks the first shown, enabled control with exactly this text that the iteration meets.
  const bool ready = WaitForWindow(caption, [&](const WindowLayout& w) {
    for (const auto& [name, state] : w.controls) {
      if (state.shown && state.enabled && state.text == text) {
        window = w;
        rect = state.rect;
        return true;
      }
    }
    return false;
  });
  if (!ready) return false;
  Xdotool("mousemove --sync " + std::to_string(window->rect.left + rect.CenterX()) + " " +
          std::to_string(window->rect.top + rect.CenterY()) + " click 1");
  return true;
}

bool ProgramRun::TypeInto(const std::string& edit, const std::string& text, const std::string& caption) const {
  if (!Click(edit, caption)) return false;
  // Selects what the edit already holds, so the typed text replaces it.
  Xdotool("key ctrl+a");
  // Typed slowly: a burst of synthetic keys can lose some on their way.
  Xdotool("type --delay 25 '" + text + "'");
  return true;
}

bool ProgramRun::InstallInto(const std::string& folder) const {
  return TypeInto("txt_install_path", folder) &&
         WaitForWindow(kCaption,
                       [&](const WindowLayout& w) {
                         return w.Find("txt_install_path")->text == folder && w.Find("btn_install")->enabled;
                       }) &&
         Click("btn_install");
}

cairo_surface_t* ProgramRun::Screenshot(const WindowLayout& window, const std::vector<std::string>& masked) const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  const int width = window.rect.right - window.rect.left, height = window.rect.bottom - window.rect.top;
  // Copies the window's rectangle from the root window, so whatever covers the window on screen is
  // captured too.
  XImage* image = XGetImage(display, DefaultRootWindow(display), window.rect.left, window.rect.top, width, height,
                            AllPlanes, ZPixmap);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; image != nullptr && y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    // Only the low 24 bits of each pixel are kept, with alpha forced opaque.
    for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(surface);
  if (image != nullptr) XDestroyImage(image);
  XCloseDisplay(display);
  cairo_t* cr = cairo_create(surface);
  // Shown masked controls are painted over in one solid colour, so their changing content cannot
  // affect the comparison; the caller destroys the returned surface.
  cairo_set_source_rgb(cr, 1.0, 0.0, 1.0);
  for (const std::string& name : masked) {
    const ControlState* state = window.Find(name);
    if (state == nullptr || !state->shown) continue;
    cairo_rectangle(cr, state->rect.left, state->rect.top, state->rect.right - state->rect.left,
                    state->rect.bottom - state->rect.top);
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  return surface;
}

std::string ProgramRun::CompareWithGolden(const std::string& name, const std::vector<std::string>& masked) const {
  PointerAway();
  // The frame after the last change: wait until two records a moment apart agree.
  std::optional<WindowLayout> window;
  // Two reads 150 ms apart must agree on every control outside the mask; after 5 s without
  // agreement the last read is used all the same.
  WaitUntil(
      [&] {
        std::optional<WindowLayout> before = Window(kCaption);
        std::this_thread::sleep_for(milliseconds(150));
        window = Window(kCaption);
        return before && window && before->controls.size() == window->controls.size() &&
               std::equal(before->controls.begin(), before->controls.end(), window->controls.begin(),
                          [&](const auto& a, const auto& b) {
                            if (std::find(masked.begin(), masked.end(), a.first) != masked.end()) return true;
                            return a.first == b.first && a.second.rect == b.second.rect &&
                                   a.second.shown == b.second.shown && a.second.text == b.second.text;
                          });
      },
      milliseconds(5000));
  if (!window) return "no window in the layout record";
  cairo_surface_t* shot = Screenshot(*window, masked);
  if (shot == nullptr) return "no screenshot";
  std::string detail;
  const bool same =
      MatchesGolden(shot, std::string(ORBWELD_SOURCE_DIR) + "/tests/whole_run/golden/" + name + ".png", &detail);
  cairo_surface_destroy(shot);
  // An empty string means the screenshot matched the golden image.
  return same ? "" : name + ": " + detail;
}

uint64_t ProgramRun::StagedBytes(const std::string& install_folder) {
  uint64_t total = 0;
  std::error_code error;
  // Counts only .part files below .skiffet-staging; a missing folder gives 0, and an iteration
  // error ends the count with what was summed so far.
  fs::recursive_directory_iterator it(fs::path(install_folder) / ".skiffet-staging", error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code size_error;
    if (!it->is_regular_file(size_error) || it->path().extension() != ".part") continue;
    const uintmax_t size = it->file_size(size_error);
    if (!size_error) total += size;  // a file renamed meanwhile counts nothing
  }
  return total;
}

uint64_t ProgramRun::SettledStagedBytes(const std::string& install_folder, milliseconds quiet) {
  uint64_t last = StagedBytes(install_folder);
  // At most 40 rounds: with quiet at 100 ms the count settles, or is given up on, within about 4
  // s, and the last read is returned.
  for (int round = 0; round < 40; ++round) {
    std::this_thread::sleep_for(quiet);
    const uint64_t now = StagedBytes(install_folder);
    if (now == last) return now;
    last = now;
  }
  return last;
}

std::vector<Json::Value> ProgramRun::LauncherRuns() const {
  std::vector<Json::Value> runs;
  std::istringstream in(ReadFileBytes(temp_.Path("launcher_runs.jsonl")));
  for (std::string line; std::getline(in, line);) {
    Json::Value run;
    // One JSON object per line; a line that does not parse is skipped, and a missing file gives no
    // runs.
    if (ParseJson(line, run)) runs.push_back(run);
  }
  return runs;
}

std::vector<std::string> ProgramRun::LogLines() const {
  std::vector<std::string> lines;
  std::error_code error;
  // Every file in Logs, in the directory's unspecified order; a missing folder gives no lines.
  // getline splits at '\n' only, so a '\r' before it stays in the line.
  for (const auto& entry : fs::directory_iterator(fs::path(program_dir_) / "Logs", error)) {
    std::istringstream in(Utf16LeToUtf8(ReadFileBytes(entry.path())));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

}  // namespace whole_run
