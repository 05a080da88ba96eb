/*
 * Builds a text record of each painted window and its named controls, and writes it to the file
 * named by the environment variable. ReportLayout describes a window after it paints and keeps one
 * section per window handle in a process-wide list. ForgetLayout drops a section when its window
 * goes away. Each change rewrites the whole file from that list through a temporary file that is
 * renamed over the target.
 */
#include "kit/window/layout_report.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/controls/button.h"
#include "kit/paint_manager.h"
#include "kit/window/native_window.h"
#include "kit/window/window_wnd.h"

namespace kit {

namespace {

// The windows recorded so far, in the order they first painted. UI thread only.
std::vector<std::pair<WindowHandle, std::string>>& Recorded() {
  // Allocated once and never freed, so the list is still usable while static objects are being
  // destroyed at exit.
  static auto* recorded = new std::vector<std::pair<WindowHandle, std::string>>();
  return *recorded;
}

const char* LayoutFile() {
  const char* path = std::getenv(kLayoutFileVariable);
  // An unset variable and an empty one both mean that no file is written.
  return path != nullptr && *path != '\0' ? path : nullptr;
}

// Keeps each entry on one line of tab-separated fields: a tab inside a caption becomes a backslash
// followed by a 't'.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

void AppendRect(std::string& out, const Rect& rect) {
  // Each value gets its own leading tab, so {0, 0, 360, 150} appends "\t0\t0\t360\t150".
  for (int value : {rect.left, rect.top, rect.right, rect.bottom}) out += '\t' + std::to_string(value);
}

// A control counts as shown only if it and every parent up to the root are visible; one hidden
// container hides everything inside it.
bool ShownWithAncestors(const CControlUI& control) {
  for (const CControlUI* c = &control; c != nullptr; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
  }
  return true;
}

// The umask's mode, without write access for other users.
void NeverWritableByOthers(FILE* file) {
  struct stat status;
  // If fstat fails, the file keeps the mode it was created with; otherwise, for example, 0666
  // becomes 0664.
  if (fstat(fileno(file), &status) == 0) fchmod(fileno(file), status.st_mode & 07777 & ~S_IWOTH);
}

// A reader never sees half a file: the record is written beside it and
// renamed over it. A failure only leaves the previous record.
void WriteRecord(const char* path) {
  std::string text;
  for (const auto& [window, section] : Recorded()) text += section;
  // The process id in the name keeps two processes that write to the same path from sharing one
  // temporary file.
  const std::string temporary = std::string(path) + ".tmp." + std::to_string(getpid());
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return;
  NeverWritableByOthers(file);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The rename happens only after a complete write and a successful close; in every other case the
  // temporary file is removed and the old record stays in place.
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
  }
}

}  // namespace

std::string DescribeLayout(const std::string& caption, const Rect& screen_rect, const CPaintManagerUI& manager) {
  std::string out = "window\t";
  AppendEscaped(out, caption);
  AppendRect(out, screen_rect);
  out += '\n';
  // Controls without a name are skipped; the selected flag comes from a dynamic_cast, so any
  // control that is not a COptionUI reports 0.
  manager.ForEachControl([&out](CControlUI& control) {
    if (control.GetName().empty()) return;
    const auto* option = dynamic_cast<const COptionUI*>(&control);
    out += "control\t";
    AppendEscaped(out, control.GetName());
    out += '\t';
    AppendEscaped(out, control.GetClass());
    AppendRect(out, control.GetPos());
    out += ShownWithAncestors(control) ? "\t1" : "\t0";
    out += control.IsEnabled() ? "\t1" : "\t0";
    // This field also writes the tab that separates it from the text, which is the last field.
    out += option != nullptr && option->IsSelected() ? "\t1\t" : "\t0\t";
    AppendEscaped(out, control.GetText());
    out += '\n';
  });
  return out;
}

void ReportLayout(WindowHandle window, const CPaintManagerUI& manager) {
  const char* path = LayoutFile();
  // No variable, or a null handle, means nothing is recorded.
  if (path == nullptr || window == nullptr) return;
  const CWindowWnd* owner = CWindowWnd::FromHandle(window);
  // A handle with no CWindowWnd behind it is reported with an empty rectangle.
  const Rect screen_rect = owner != nullptr ? owner->GetWindowRect() : Rect{};
  std::string section = DescribeLayout(platform::WindowTitle(window), screen_rect, manager);
  auto& recorded = Recorded();
  bool found = false;
  // An existing entry is updated in place, so a window keeps the position it got when it first
  // painted.
  for (auto& [handle, text] : recorded) {
    if (handle == window) {
      if (text == section) return;  // nothing a reader could see has changed
      text = std::move(section);
      found = true;
      break;
    }
  }
  if (!found) recorded.emplace_back(window, std::move(section));
  // The whole file is rewritten after every change, not only the section that changed.
  WriteRecord(path);
}

void ForgetLayout(WindowHandle window) {
  const char* path = LayoutFile();
  if (path == nullptr) return;
  auto& recorded = Recorded();
  // A window that never painted is not in the list, so forgetting it writes nothing.
  for (auto it = recorded.begin(); it != recorded.end(); ++it) {
    if (it->first == window) {
      recorded.erase(it);
      WriteRecord(path);
      return;
    }
  }
}

}  // namespace kit
