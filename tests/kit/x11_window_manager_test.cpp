// Kit windows under a real window manager (openbox) on the virtual display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "kit/support/test_skin.h"
#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"

// Xlib's macros come last.
#include <X11/Xatom.h>
#include "kit/window/x11_display.h"
#include "kit/window/x11_window.h"

namespace {

using kit_test::PumpUntil;
using kit_test::TestWindow;

// The atoms of a window's ATOM-list property, by name.
std::vector<std::string> AtomNames(Display* display, Window window, const char* property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr) {
    return names;
  }
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, atoms[i]);
    if (name != nullptr) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  XFree(data);
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class X11WindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "X11 tests skipped: openbox is not installed (scripts/setup installs it)";
    }
    display_ = opened.display;
    const std::string home = temp_.Path("home");  // openbox's log and cache stay in the test's folder
    openbox_ = fork();
    if (openbox_ == 0) {
      setenv("HOME", home.c_str(), 1);
      unsetenv("XDG_CACHE_HOME");
      unsetenv("XDG_CONFIG_HOME");
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(openbox_, 0);
    ASSERT_TRUE(WaitUntilManaging()) << "openbox did not start managing windows";
  }
  void TearDown() override {
    if (openbox_ > 0) {
      kill(openbox_, SIGTERM);
      waitpid(openbox_, nullptr, 0);
    }
  }

  // The window manager takes requests made during its start-up only once it
  // has started: a probe window is mapped until the manager gives it a state.
  bool WaitUntilManaging() {
    Display* display = display_->display();
    const Window probe = XCreateSimpleWindow(display, display_->root(), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    for (int attempt = 0; attempt < 50 && !managed; ++attempt) {
      XMapWindow(display, probe);
      XFlush(display);
      PumpUntil([] { return false; }, 200);
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      managed = XGetWindowProperty(display, probe, display_->GetAtom("WM_STATE"), 0, 2, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data) == Success &&
                count > 0;
      if (data != nullptr) XFree(data);
    }
    XDestroyWindow(display, probe);
    XFlush(display);
    return managed;
  }

  // A request to the window manager about `window`, as a pager or a panel sends it.
  void SendToWindowManager(Window window, const char* message, long first, long second, long third) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = display_->GetAtom(message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(display_->display(), display_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_->display());
  }

  TempFolder temp_;
  kit::X11Display* display_ = nullptr;
  pid_t openbox_ = -1;
};

// The skin is drawn for one size: the window manager offers neither resizing
// nor maximising, and a maximise request (a double click on a title bar, a
// panel's menu) or another program's resize leaves the window as it was.
TEST_F(X11WindowManager, AMaximiseOrResizeRequestLeavesTheWindowsSize) {
  TestWindow window("UITestWindow.xml", [](kit::CPaintManagerUI& manager) {
    kit_test::FillTestWindow(manager);
    manager.SetDPI(100);
  });
  ASSERT_NE(window.Create(nullptr, "Orbweld Downloader", 0, 0x100, 0, 0, 400, 340), nullptr);
  window.CenterWindow();
  window.ShowWindow(true, true);
  const auto* native = dynamic_cast<const kit::X11Window*>(window.GetNativeWindow());
  ASSERT_NE(native, nullptr);
  const Window xid = native->xid();
  // Managed: the window manager has said what it allows.
  ASSERT_TRUE(PumpUntil(
      [&] { return Holds(AtomNames(display_->display(), xid, "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_CLOSE"); },
      5000));
  PumpUntil([] { return false; }, 200);
  const kit::Rect before = window.GetWindowRect();
  ASSERT_EQ(before.width(), 400);
  ASSERT_EQ(before.height(), 340);

  const std::vector<std::string> allowed = AtomNames(display_->display(), xid, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"}) {
    EXPECT_FALSE(Holds(allowed, action)) << action;
  }
  EXPECT_TRUE(Holds(allowed, "_NET_WM_ACTION_MINIMIZE"));

  constexpr long kAdd = 1;
  SendToWindowManager(xid, "_NET_WM_STATE", kAdd, static_cast<long>(display_->GetAtom("_NET_WM_STATE_MAXIMIZED_VERT")),
                      static_cast<long>(display_->GetAtom("_NET_WM_STATE_MAXIMIZED_HORZ")));
  XResizeWindow(display_->display(), xid, 900, 700);
  XFlush(display_->display());
  PumpUntil([] { return false; }, 800);
  const kit::Rect after = window.GetWindowRect();
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(after.height(), before.height());
  EXPECT_FALSE(Holds(AtomNames(display_->display(), xid, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
}

}  // namespace
