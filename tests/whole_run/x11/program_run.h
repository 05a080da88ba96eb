#pragma once

#include <cairo.h>
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "tools/support/child_program.h"

// The real program run with a window on the virtual display of
// tests/kit/run_under_xvfb.sh, against the local publisher, driven with
// xdotool. Where its controls are comes from the kit's layout record
// (ORBWELD_KIT_LAYOUT_FILE): every painted frame rewrites it.
namespace whole_run {

using std::chrono::milliseconds;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int CenterX() const { return (left + right) / 2; }
  int CenterY() const { return (top + bottom) / 2; }
  bool operator==(const Rect&) const = default;
};

struct ControlState {
  std::string kind;
  Rect rect;  // client device pixels
  bool shown = false;
  bool enabled = false;
  bool selected = false;
  std::string text;
};

struct WindowLayout {
  std::string caption;
  Rect rect;  // screen device pixels
  std::map<std::string, ControlState> controls;
  const ControlState* Find(const std::string& name) const;
};

// The publisher's game: data files of these sizes, served plain.
struct Game {
  std::vector<uint64_t> file_sizes;
  std::vector<std::string> faults;  // "kind,value[,count[,path]]"
  uint64_t Bytes() const;
};

constexpr const char* kCaption = "Orbweld Downloader";

class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();

  // False (with a message) when there is no virtual display to run on.
  static bool HaveDisplay(std::string* why);

  // Starts the publisher; the program's configuration points at it.
  void StartPublisher(const Game& game);
  // Writes the program's folder (the program and what the build puts beside
  // it, an empty debug.ini so the configuration is read plain, the log
  // settings, and Quilldrop.xml with `extra_config` added inside its root
  // and the download stage's `retry_times`).
  void PrepareProgram(const std::string& extra_config = "", int retry_times = 0);
  void StartProgram(const std::vector<std::string>& arguments = {});
  // The program's exit status; nullopt when it did not end within `wait`.
  std::optional<int> WaitExit(milliseconds wait);

  // ---- the publisher ----
  // Replaces the publisher's fault rules (releasing stalled requests).
  void SetFaults(const std::vector<std::string>& faults);
  Json::Value Requests() const;
  // The repository answer's files (game and launcher): url path -> bytes served.
  std::map<std::string, uint64_t> ServedFiles() const;

  // ---- the window ----
  std::vector<WindowLayout> Layout() const;
  std::optional<WindowLayout> Window(const std::string& caption) const;
  // Waits until the window `caption` shows what `check` wants.
  bool WaitForWindow(const std::string& caption, const std::function<bool(const WindowLayout&)>& check,
                     milliseconds wait = milliseconds(20000)) const;
  bool WaitShown(const std::string& control, bool shown = true, const std::string& caption = kCaption) const;
  // The control's text once it is shown; "" when it never was.
  std::string TextOf(const std::string& control, const std::string& caption = kCaption) const;
  // Clicks the control once it is shown and enabled; false when it never was.
  bool Click(const std::string& control, const std::string& caption = kCaption) const;
  // Clicks the first shown control of the window whose text is `text`.
  bool ClickText(const std::string& text, const std::string& caption) const;
  // Clicks into the edit, selects its text and types `text` over it.
  bool TypeInto(const std::string& edit, const std::string& text, const std::string& caption = kCaption) const;
  // Types `folder` as the install folder, waits until the window has taken
  // it and enabled Install, and clicks Install; false when it never did.
  bool InstallInto(const std::string& folder) const;
  static void Xdotool(const std::string& arguments);
  // Moves the pointer off every window, so no control is drawn hot.
  static void PointerAway();

  // The window's pixels on the screen, with `masked` controls (texts that
  // change from run to run) painted over in one colour.
  cairo_surface_t* Screenshot(const WindowLayout& window, const std::vector<std::string>& masked) const;
  // Compares with tests/whole_run/golden/<name>.png (a differing picture is
  // written beside it as <name>.actual.png); empty when it matches.
  std::string CompareWithGolden(const std::string& name, const std::vector<std::string>& masked) const;

  // ---- files ----
  std::string Path(const std::string& relative) const { return temp_.Path(relative); }
  // Bytes of the files being fetched in the engine's staging folder inside
  // `install_folder` ("<key>.part"; the engine's records beside them left out).
  static uint64_t StagedBytes(const std::string& install_folder);
  // Waits until the staged bytes stop changing for `quiet`; the last count.
  static uint64_t SettledStagedBytes(const std::string& install_folder, milliseconds quiet);
  // The launcher's recorded runs (one JSON object per line).
  std::vector<Json::Value> LauncherRuns() const;
  // The log lines of the program's run (its log file is UTF-16).
  std::vector<std::string> LogLines() const;

  static bool WaitUntil(const std::function<bool()>& done, milliseconds wait);

 private:
  TempFolder temp_;
  std::unique_ptr<ChildProgram> publisher_;
  std::unique_ptr<ChildProgram> program_;
  int port_ = 0;
  std::string repository_url_;
  std::string program_dir_;
};

}  // namespace whole_run
