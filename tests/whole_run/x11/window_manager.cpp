/*
 * Runs openbox as a child process with its own HOME and reports whether it has begun managing
 * windows. The constructor forks and execs openbox, then maps a probe window until openbox gives
 * it a WM_STATE property, and managing() reports that outcome. The destructor sends SIGTERM and
 * waits for the child, so no window manager outlives the object.
 */
#include "whole_run/x11/window_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Xlib's macros come last.
#include <X11/Xlib.h>

namespace whole_run {

WindowManager::WindowManager(const std::string& home) {
  pid_ = fork();
  if (pid_ == 0) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the atexit handlers and the stdio buffers copied
    // from the parent.
    _exit(127);
  }
  managing_ = pid_ > 0 && WaitUntilManaging();
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool WindowManager::Installed(std::string* why) {
  if (std::system("command -v openbox >/dev/null 2>&1") == 0) return true;
  *why = "X11 tests skipped: openbox is not installed (scripts/setup installs it)";
  return false;
}

// A probe window is mapped until the window manager gives it a state.
bool WindowManager::WaitUntilManaging() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  bool managed = false;
  // Up to 50 tries 200 ms apart, about 10 seconds, before giving up.
  for (int attempt = 0; attempt < 50 && !managed; ++attempt) {
    XMapWindow(display, probe);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    managed = XGetWindowProperty(display, probe, wm_state, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                 &data) == Success &&
              count > 0;
    if (data != nullptr) XFree(data);
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  return managed;
}

}  // namespace whole_run
