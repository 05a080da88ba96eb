// Shows the program's own folder dialog on the X display, its path field
// holding the start folder, and lets xdotool press OK ("ok") or Cancel
// ("cancel") as a user would, or type a folder and press Return without
// clicking anywhere first ("type <folder>"). Prints "answer=<folder>" or
// "answer=none"; "skipped=<why>" when there is no virtual display to show it on.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/path_dialog.h"
#include "kit/window/x11_display.h"

namespace {

// Window-relative points of the dialog's buttons (420 x 140 at 96 DPI).
constexpr const char* kOkButton = "280 118";
constexpr const char* kCancelButton = "370 118";

std::string UserAction(const std::string& mode, const std::string& typed) {
  if (mode == "type") {
    // Typed once the dialog has the keyboard, as a user starts typing when it appears.
    return "w=$(xdotool search --sync --onlyvisible --name 'Please select a path' | head -n 1); "
           "for i in $(seq 200); do [ \"$(xdotool getwindowfocus 2>/dev/null)\" = \"$w\" ] && break; sleep 0.05; done; "
           "xdotool type --delay 25 '" +
           typed + "' >/dev/null 2>&1; xdotool key Return >/dev/null 2>&1";
  }
  // Only once shown: before, the dialog may not stand where it is shown yet.
  return std::string(
             "xdotool search --sync --onlyvisible --name 'Please select a path' mousemove --window %1 --sync ") +
         (mode == "cancel" ? kCancelButton : kOkButton) + " click 1 >/dev/null 2>&1";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "ok";
  const std::string start_folder = argc > 2 ? argv[2] : "";
  const std::string typed = argc > 3 ? argv[3] : "";
  if (std::getenv("ORBWELD_KIT_XVFB") == nullptr || kit::X11Display::Get() == nullptr) {
    std::printf("skipped=no virtual display\n");
    return 0;
  }
  alarm(60);  // a click that never arrives fails the test instead of hanging it
  const pid_t user = fork();
  if (user == 0) {
    execl("/bin/sh", "sh", "-c", UserAction(mode, typed).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::optional<std::string> answer = app::ShowPathDialog(nullptr, "Please select a path", start_folder);
  if (user > 0) waitpid(user, nullptr, 0);
  std::printf("answer=%s\n", answer ? answer->c_str() : "none");
  return 0;
}
