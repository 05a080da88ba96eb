#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The two pieces of a desktop the main window's tray paths need, played on
// a connection of our own from a thread of its own: a tray manager (the
// system-tray selection, the MANAGER announcement; a dock request embeds the
// icon in a small panel at the screen's top left) and a window manager's
// iconify (a window asking for the iconic state is unmapped, as a window
// manager does; the virtual display has none).
namespace whole_run {

class FakeDesktop {
 public:
  FakeDesktop();
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Takes the tray selection and announces the manager.
  void StartTray();
  // Dock requests received so far.
  int docks() const { return docks_; }
  // The middle of the docked icon on the screen.
  int IconX() const { return kPanelSize / 2; }
  int IconY() const { return kPanelSize / 2; }
  // Whether a top-level window with this name is mapped and viewable.
  bool IsMapped(const std::string& name) const;

 private:
  static constexpr int kPanelSize = 32;
  void Run();
  void Handle(void* event);

  void* display_ = nullptr;  // Display*, kept out of this header with Xlib's macros
  unsigned long panel_ = 0;
  unsigned long manager_ = 0;
  std::atomic<int> docks_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> start_tray_{false};
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace whole_run
