#pragma once

#include <sys/types.h>

#include <string>

// A real window manager (openbox) on the virtual display, for the paths that
// only a window manager takes: Alt+F4 and its other requests. Its log and
// settings stay in `home`; openbox reads the system's default configuration.
namespace whole_run {

class WindowManager {
 public:
  explicit WindowManager(const std::string& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // False (with a message) when openbox is not installed.
  static bool Installed(std::string* why);
  // Whether it manages windows now: requests made during its start-up are
  // lost, so a test starts the program only once this holds.
  bool managing() const { return managing_; }

 private:
  bool WaitUntilManaging();

  pid_t pid_ = -1;
  bool managing_ = false;
};

}  // namespace whole_run
