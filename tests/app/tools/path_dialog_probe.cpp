// Shows the program's own folder dialog on the X display, its path field
// holding the start folder, and lets xdotool press OK ("ok") or Cancel
// ("cancel") as a user would, or type a folder and press Return without
// clicking anywhere first ("type <folder>"). Prints "answer=<folder>" or
// "answer=none"; "skipped=<why>" when there is no virtual display to show it
// on. With a language file as third argument to "ok" or "cancel" the dialog
// speaks that language, and the probe also prints the texts its buttons
// showed: "ok_text=", "cancel_text=".
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/path_dialog.h"
#include "kit/language/language_table.h"
#include "kit/window/layout_report.h"
#include "kit/window/x11_display.h"

namespace {

// Window-relative points of the dialog's buttons (420 x 140 at 96 DPI).
constexpr const char* kOkButton = "280 118";
constexpr const char* kCancelButton = "370 118";

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Once the dialog has painted its buttons, the layout record is kept as
// `seen` (the dialog takes its record away when it closes), then the click.
std::string UserAction(const std::string& mode, const std::string& typed, const std::string& record) {
  if (mode == "type") {
    // Typed once the dialog has the keyboard, as a user starts typing when it appears.
    return "w=$(xdotool search --sync --onlyvisible --name 'Please select a path' | head -n 1); "
           "for i in $(seq 200); do [ \"$(xdotool getwindowfocus 2>/dev/null)\" = \"$w\" ] && break; sleep 0.05; done; "
           "xdotool type --delay 25 '" +
           typed + "' >/dev/null 2>&1; xdotool key Return >/dev/null 2>&1";
  }
  std::string action = "xdotool search --sync --onlyvisible --name 'Please select a path' >/dev/null; ";
  if (!record.empty()) {
    action += "until grep -q '^control.Cancel.ButtonUI' '" + record + "' 2>/dev/null; do sleep 0.05; done; cp '" +
              record + "' '" + record + ".seen'; ";
  }
  // Only once shown: before, the dialog may not stand where it is shown yet.
  return action + "xdotool search --sync --onlyvisible --name 'Please select a path' mousemove --window %1 --sync " +
         (mode == "cancel" ? kCancelButton : kOkButton) + " click 1 >/dev/null 2>&1";
}

// The text field of a control line of the layout record.
std::string ButtonText(const std::string& record, const std::string& name) {
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() >= 11 && fields[0] == "control" && fields[1] == name) return fields[10];
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "ok";
  const std::string start_folder = argc > 2 ? argv[2] : "";
  const std::string typed = mode == "type" && argc > 3 ? argv[3] : "";
  const std::string language_file = mode != "type" && argc > 3 ? argv[3] : "";
  if (std::getenv("ORBWELD_KIT_XVFB") == nullptr || kit::X11Display::Get() == nullptr) {
    std::printf("skipped=no virtual display\n");
    return 0;
  }
  std::string record;
  if (!language_file.empty()) {
    if (!kit::LanguageTexts().LoadFromText(ReadAll(language_file))) {
      std::printf("error=cannot read %s\n", language_file.c_str());
      return 1;
    }
    record = "/tmp/path_dialog_probe." + std::to_string(getpid()) + ".layout";
    setenv(kit::kLayoutFileVariable, record.c_str(), 1);
  }
  alarm(60);  // a click that never arrives fails the test instead of hanging it
  const pid_t user = fork();
  if (user == 0) {
    execl("/bin/sh", "sh", "-c", UserAction(mode, typed, record).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::optional<std::string> answer = app::ShowPathDialog(nullptr, "Please select a path", start_folder);
  if (user > 0) waitpid(user, nullptr, 0);
  std::printf("answer=%s\n", answer ? answer->c_str() : "none");
  if (!record.empty()) {
    const std::string seen = ReadAll(record + ".seen");
    std::printf("ok_text=%s\ncancel_text=%s\n", ButtonText(seen, "OK").c_str(), ButtonText(seen, "Cancel").c_str());
    std::remove(record.c_str());
    std::remove((record + ".seen").c_str());
  }
  return 0;
}
