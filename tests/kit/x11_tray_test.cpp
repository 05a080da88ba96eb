// The kit's tray icon in a real GTK tray (trayer) on the virtual display.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"
#include "kit/window/tray_icon.h"
#include "kit/window/window_messages.h"
#include "platform/message_queue.h"

// Xlib's macros come last.
#include "kit/window/x11_display.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

extern char** environ;

namespace {

using kit_test::PumpUntil;

constexpr kit::MessageId kCallback = 0x046F;
constexpr char kTip[] = "Orbweld tray test icon";
// The icon: a red column beside a blue one, so that a drawing at another
// scale than the window's shows.
constexpr uint32_t kRed = 0xFFE02020;
constexpr uint32_t kBlue = 0xFF2020E0;

std::vector<kit::LParam> g_callbacks;

kit::LResult RecordCallback(kit::WindowHandle, kit::MessageId message, kit::WParam, kit::LParam lparam) {
  if (message == kCallback) g_callbacks.push_back(lparam);
  return 0;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

// The window whose docking the tray manager on `tray` was asked for (the
// system-tray opcode 0, "dock"), or None when no request came within 3 s.
Window WaitForDockRequest(Display* tray) {
  Window icon = None;
  PumpUntil(
      [&] {
        while (XPending(tray) > 0) {
          XEvent request{};
          XNextEvent(tray, &request);
          if (request.type == ClientMessage && request.xclient.data.l[1] == 0) {
            icon = static_cast<Window>(request.xclient.data.l[2]);
          }
        }
        return icon != None;
      },
      3000);
  return icon;
}

// A trayer process for the length of a test, ended by its id.
class Trayer {
 public:
  explicit Trayer(int height) {
    const std::string height_text = std::to_string(height);
    std::vector<std::string> arguments = {
        "trayer",    "--edge",        "top",   "--align",           "left",  "--widthtype", "request", "--height",
        height_text, "--SetDockType", "false", "--SetPartialStrut", "false", "--expand",    "false"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "trayer", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Trayer() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

class X11Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
    display_ = opened.display;
    owner_ = platform::CreateWindow(platform::kStaticClassName, "tray owner");
    platform::SetWindowProcedure(owner_, &RecordCallback);
    g_callbacks.clear();
  }
  void TearDown() override {
    if (owner_ != nullptr) {
      kit::RemoveTrayIcon(owner_, 1);
      platform::DestroyWindow(owner_);
    }
  }

  kit::TrayIconData Icon() const {
    kit::TrayIconData data;
    data.window = owner_;
    data.id = 1;
    data.callback_message = kCallback;
    data.images = {{2, 2, {kRed, kBlue, kRed, kBlue}}};
    data.tip = kTip;
    return data;
  }

  bool TrayManagerRuns() {
    return XGetSelectionOwner(display_->display(), display_->GetAtom("_NET_SYSTEM_TRAY_S0")) != None;
  }

  // Our icon's window: the one named with the tip.
  Window FindIcon(Window under) {
    char* name = nullptr;
    if (XFetchName(display_->display(), under, &name) != 0 && name != nullptr) {
      const bool ours = std::string(name) == kTip;
      XFree(name);
      if (ours) return under;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_->display(), under, &root, &parent, &children, &count) == 0) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) found = FindIcon(children[i]);
    if (children != nullptr) XFree(children);
    return found;
  }

  // The icon once the tray embedded it: its window, its parent's size and its own.
  struct Docked {
    Window icon = None;
    int slot_width = 0, slot_height = 0;  // the tray's place for it
    int width = 0, height = 0;
  };
  Docked WaitDocked(int timeout_ms) {
    Docked docked;
    PumpUntil(
        [&] {
          XSync(display_->display(), False);
          docked.icon = FindIcon(display_->root());
          if (docked.icon == None) return false;
          Window root = None, parent = None, *children = nullptr;
          unsigned count = 0;
          XQueryTree(display_->display(), docked.icon, &root, &parent, &children, &count);
          if (children != nullptr) XFree(children);
          if (parent == root) return false;  // not embedded yet
          XWindowAttributes slot{}, icon{};
          XGetWindowAttributes(display_->display(), parent, &slot);
          XGetWindowAttributes(display_->display(), docked.icon, &icon);
          docked.slot_width = slot.width;
          docked.slot_height = slot.height;
          docked.width = icon.width;
          docked.height = icon.height;
          // Square at the tray's height, and the tray's place for it just as large.
          return icon.map_state == IsViewable && docked.width == docked.height && docked.height == slot.height &&
                 docked.width == slot.width;
        },
        timeout_ms);
    return docked;
  }

  Window TopLevelOf(Window window) {
    for (;;) {
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_->display(), window, &root, &parent, &children, &count) == 0) return window;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == None) return window;
      window = parent;
    }
  }

  // Whether the icon's window shows the whole icon scaled to its size: red
  // at the left edge, blue at the right, and nothing else anywhere.
  bool DrawnAtSize(Window icon, int width, int height) {
    XSync(display_->display(), False);
    XImage* image = XGetImage(display_->display(), icon, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool whole = true;
    for (int y = 0; y < height && whole; ++y) {
      for (int x = 0; x < width && whole; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
        const unsigned long red = pixel >> 16, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        whole = green == 0x20 && red + blue >= 0xFC && red + blue <= 0x104;  // a mix of the two colours
        if (x == 0) whole = whole && pixel == (kRed & 0xFFFFFF);
        if (x == width - 1) whole = whole && pixel == (kBlue & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return whole;
  }
  bool WaitDrawn(const Docked& docked) {
    return PumpUntil([&] { return DrawnAtSize(docked.icon, docked.width, docked.height); }, 3000);
  }

  static void Xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
  }

  kit::X11Display* display_ = nullptr;
  kit::WindowHandle owner_ = nullptr;
};

TEST_F(X11Tray, IconDocksInTrayerAtItsFullSizeIsDrawnAtThatSizeAndPassesClicksToItsOwner) {
  if (!OnPath("trayer")) GTEST_SKIP() << "tray test skipped: trayer is not installed (scripts/setup installs it)";
  // The tray gives the icon its height; the icon, 22 pixels until then, asks
  // to be as wide, and the tray resizes it once more.
  for (const int tray_height : {32, 48}) {
    Trayer trayer(tray_height);
    ASSERT_TRUE(trayer.started());
    ASSERT_TRUE(PumpUntil([&] { return TrayManagerRuns(); }, 10000)) << "trayer took no tray selection";
    ASSERT_TRUE(kit::AddTrayIcon(Icon()));

    const Docked docked = WaitDocked(5000);
    ASSERT_NE(docked.icon, static_cast<Window>(None)) << "the icon never reached the tray";
    EXPECT_EQ(docked.width, docked.height) << "docked " << docked.width << "x" << docked.height << " in a slot of "
                                           << docked.slot_width << "x" << docked.slot_height;
    EXPECT_EQ(docked.height, docked.slot_height);
    EXPECT_GT(docked.height, 22) << "the tray's full height, not the icon's first size";
    EXPECT_LE(docked.height, tray_height);
    EXPECT_TRUE(WaitDrawn(docked)) << "the whole icon at " << docked.width << "x" << docked.height;

    if (tray_height == 32) {
      // Clicks on the icon reach its owner: a double click and a right-button release.
      Window child = None;
      int x = 0, y = 0;
      XTranslateCoordinates(display_->display(), docked.icon, display_->root(), docked.width / 2, docked.height / 2, &x,
                            &y, &child);
      Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
      Xdotool("click --repeat 2 --delay 60 1");
      EXPECT_TRUE(PumpUntil([] { return !g_callbacks.empty(); }, 3000));
      Xdotool("click 3");
      EXPECT_TRUE(PumpUntil([] { return g_callbacks.size() >= 2; }, 3000));
      EXPECT_EQ(g_callbacks, (std::vector<kit::LParam>{kit::kLButtonDblClkMessage, kit::kRButtonUpMessage}));
    }
    EXPECT_TRUE(kit::RemoveTrayIcon(owner_, 1));
  }
}

// A tray manager of our own on another connection, horizontal or vertical:
// it resizes the docked icon as a tray would, and the icon asks to be square
// at the side that the tray's orientation fixes.
TEST_F(X11Tray, IconAsksToBeSquareAtTheSideTheTraysOrientationFixes) {
  struct Case {
    bool vertical;
    int width, height;  // the size the tray gives
    int asked;          // the square side the icon then asks for
  };
  const Case cases[] = {
      {false, 22, 30, 30},  // a horizontal tray sets the height
      {false, 30, 16, 16},
      {true, 30, 22, 30},  // a vertical one the width
      {true, 22, 30, 22},  // already the width asked for: no new request
  };
  for (const Case& c : cases) {
    Display* tray = XOpenDisplay(nullptr);
    ASSERT_NE(tray, nullptr);
    const Window manager = XCreateSimpleWindow(tray, DefaultRootWindow(tray), 0, 0, 1, 1, 0, 0, 0);
    if (c.vertical) {
      const long orientation = 1;
      XChangeProperty(tray, manager, XInternAtom(tray, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&orientation), 1);
    }
    XSetSelectionOwner(tray, XInternAtom(tray, "_NET_SYSTEM_TRAY_S0", False), manager, CurrentTime);
    XSync(tray, False);

    ASSERT_TRUE(kit::AddTrayIcon(Icon()));
    const Window icon = WaitForDockRequest(tray);
    ASSERT_NE(icon, static_cast<Window>(None)) << "no dock request";
    XResizeWindow(tray, icon, c.width, c.height);
    XSync(tray, False);
    PumpUntil([] { return false; }, 150);  // the icon hears of its new size
    XSizeHints hints{};
    const auto asked = [&] {
      long supplied = 0;
      XSync(tray, False);
      return XGetWMNormalHints(tray, icon, &hints, &supplied) != 0 && hints.min_width == c.asked &&
             hints.min_height == c.asked && hints.base_width == c.asked;
    };
    EXPECT_TRUE(PumpUntil(asked, 2000)) << (c.vertical ? "vertical " : "horizontal ") << c.width << "x" << c.height
                                        << ": asked " << hints.min_width << "x" << hints.min_height;
    EXPECT_TRUE(kit::RemoveTrayIcon(owner_, 1));
    XCloseDisplay(tray);
  }
}

// An icon that comes in 32 and 48 pixels is drawn at each size the tray
// gives from the nearest larger image (the largest when none is larger),
// never from a smaller one made larger.
TEST_F(X11Tray, IconIsDrawnFromItsNearestLargerImageAtTheSizeTheTrayGives) {
  constexpr uint32_t kSmall = 0xFFE02020;  // the 32-pixel image, all red
  constexpr uint32_t kLarge = 0xFF2020E0;  // the 48-pixel image, all blue
  kit::TrayIconData data = Icon();
  data.images = {{32, 32, std::vector<uint32_t>(32 * 32, kSmall)}, {48, 48, std::vector<uint32_t>(48 * 48, kLarge)}};

  Display* tray = XOpenDisplay(nullptr);
  ASSERT_NE(tray, nullptr);
  const Window manager = XCreateSimpleWindow(tray, DefaultRootWindow(tray), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(tray, XInternAtom(tray, "_NET_SYSTEM_TRAY_S0", False), manager, CurrentTime);
  XSync(tray, False);
  ASSERT_TRUE(kit::AddTrayIcon(data));
  const Window icon = WaitForDockRequest(tray);
  ASSERT_NE(icon, static_cast<Window>(None)) << "no dock request";
  XMapWindow(tray, icon);  // shown where it is, as a tray shows what it embeds

  const struct {
    int side;
    uint32_t colour;
  } cases[] = {{24, kSmall}, {32, kSmall}, {40, kLarge}, {64, kLarge}};
  for (const auto& c : cases) {
    XResizeWindow(tray, icon, c.side, c.side);
    XSync(tray, False);
    unsigned long seen = 0;
    const auto drawn = [&] {
      XSync(display_->display(), False);
      XImage* image = XGetImage(display_->display(), icon, 0, 0, c.side, c.side, AllPlanes, ZPixmap);
      if (image == nullptr) return false;
      bool whole = true;
      for (int y = 0; y < c.side && whole; ++y) {
        for (int x = 0; x < c.side && whole; ++x) {
          seen = XGetPixel(image, x, y) & 0xFFFFFF;
          whole = seen == (c.colour & 0xFFFFFF);
        }
      }
      XDestroyImage(image);
      return whole;
    };
    EXPECT_TRUE(PumpUntil(drawn, 3000)) << c.side << " pixels: saw " << std::hex << seen;
  }
  EXPECT_TRUE(kit::RemoveTrayIcon(owner_, 1));
  XCloseDisplay(tray);
}

}  // namespace
