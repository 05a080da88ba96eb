#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/golden_image.h"
#include "platform/message_queue.h"
#include "kit/controls/edit.h"
#include "kit/support/test_skin.h"
#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"
#include "kit/window/first_frame_signal.h"
#include "kit/window/message_box.h"
#include "kit/window/popup_menu.h"
#include "kit/window/tray_icon.h"
#include "kit/window/window_messages.h"
// Xlib's macros come last.
#include "kit/window/x11_display.h"
#include "kit/window/x11_window.h"
#include <X11/Xutil.h>

namespace {

using kit_test::PumpUntil;
using kit_test::TestWindow;

constexpr const char* kCaption = "Orbweld Downloader";

class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
    display_ = opened.display;
  }

  // Runs an xdotool command; the server delivers its events to us when we pump.
  static void Xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
  }

  // The window's area of the screen as an image.
  cairo_surface_t* Screenshot(const kit::Rect& rect) {
    XSync(display_->display(), False);
    XImage* image = XGetImage(display_->display(), display_->root(), rect.left, rect.top, rect.width(),
                              rect.height(), AllPlanes, ZPixmap);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height());
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < rect.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < rect.width(); ++x) row[x] = 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return surface;
  }

  kit::X11Display* display_ = nullptr;
};

// The window's X11 window; None when the window is not on the server.
Window XidOf(const kit::CWindowWnd& window) {
  const auto* on_server = dynamic_cast<const kit::X11Window*>(window.GetNativeWindow());
  return on_server != nullptr ? on_server->xid() : None;
}

void PrepareSmokeWindow(kit::CPaintManagerUI& manager) {
  kit_test::FillTestWindow(manager);
  manager.SetDPI(100);
}

TEST_F(X11, WindowIsShownFoundRaisedClickedTypedAndDragged) {
  XWarpPointer(display_->display(), None, display_->root(), 0, 0, 0, 0, 1000, 740);  // away from the window
  TestWindow window("UITestWindow.xml", PrepareSmokeWindow);
  ASSERT_NE(window.Create(nullptr, kCaption, 0, 0x100, 0, 0, 400, 340), nullptr);
  window.CenterWindow();
  window.ShowWindow(true, true);
  kit::NativeWindow* native = window.GetNativeWindow();
  ASSERT_NE(XidOf(window), None) << "a window made with a display is on the server";
  const Window xid = XidOf(window);
  ASSERT_TRUE(PumpUntil([&] { return native->IsVisible(); }, 5000));
  PumpUntil([] { return false; }, 300);  // let the first frames arrive

  const kit::Rect rect = window.GetWindowRect();
  EXPECT_EQ(rect.width(), 400);
  EXPECT_EQ(rect.left, (1024 - 400) / 2);

  // What the screen shows is what the headless mode draws.
  cairo_surface_t* screen = Screenshot(rect);
  std::string detail;
  EXPECT_TRUE(MatchesGolden(screen, ORBWELD_SOURCE_DIR "/tests/kit/golden/test_window_100.png", &detail))
      << detail;
  cairo_surface_destroy(screen);

  // Found by its caption and brought back, as a second instance does.
  window.ShowWindow(false);
  ASSERT_TRUE(PumpUntil([&] { return !native->IsVisible(); }, 2000));
  EXPECT_TRUE(kit::RaiseWindowWithCaption(kCaption));
  EXPECT_TRUE(PumpUntil([&] { return native->IsVisible(); }, 5000));
  EXPECT_FALSE(kit::RaiseWindowWithCaption("No such caption"));
  PumpUntil([] { return false; }, 200);

  // A click.
  const kit::Rect button = window.manager().FindControl("btn_install")->GetPos();
  Xdotool("mousemove --sync " + std::to_string(rect.left + button.left + 10) + " " +
          std::to_string(rect.top + button.top + 10) + " click 1");
  EXPECT_TRUE(PumpUntil([&] { return !window.notifications.empty(); }, 5000));
  EXPECT_EQ(window.notifications, std::vector<std::string>{"click:btn_install"});
  window.notifications.clear();

  // Typed text reaches the focused edit.
  auto* edit = dynamic_cast<kit::CEditUI*>(window.manager().FindControl("txt_install_path"));
  const kit::Rect edit_rect = edit->GetPos();
  Xdotool("mousemove --sync " + std::to_string(rect.left + edit_rect.right - 5) + " " +
          std::to_string(rect.top + edit_rect.top + 8) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return window.manager().GetFocus() == edit; }, 5000));
  Xdotool("key End");
  Xdotool("type --delay 30 /games");
  EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == "/opt/orbweld/games"; }, 5000)) << edit->GetText();
  EXPECT_FALSE(window.notifications.empty());
  EXPECT_EQ(window.notifications.back(), "textchanged:txt_install_path");

  // Dragging the caption band moves the window, announcing each position.
  window.events.clear();
  const int grab_x = rect.left + 4, grab_y = rect.top + 16;  // the caption bar's own inset
  Xdotool("mousemove --sync " + std::to_string(grab_x) + " " + std::to_string(grab_y) + " mousedown 1");
  PumpUntil([] { return false; }, 100);
  Xdotool("mousemove --sync " + std::to_string(grab_x + 50) + " " + std::to_string(grab_y + 30) + " mouseup 1");
  EXPECT_TRUE(PumpUntil([&] { return window.GetWindowRect().left == rect.left + 50; }, 5000));
  EXPECT_EQ(window.GetWindowRect().top, rect.top + 30);
  ASSERT_FALSE(window.events.empty());
  EXPECT_EQ(window.events.back(), "pos:" + std::to_string(rect.left + 50) + "," + std::to_string(rect.top + 30));

  // The window manager's close request goes through the window's handler.
  window.events.clear();
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = xid;
  close.xclient.message_type = display_->GetAtom("WM_PROTOCOLS");
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(display_->GetAtom("WM_DELETE_WINDOW"));
  XSendEvent(display_->display(), xid, False, NoEventMask, &close);
  XFlush(display_->display());
  EXPECT_TRUE(PumpUntil([&] { return window.GetHWND() == nullptr; }, 5000));
  EXPECT_EQ(window.events, (std::vector<std::string>{"close", "destroy", "final"}));
}

TEST_F(X11, MessageBoxWaitsForItsButtonInANestedLoop) {
  XWarpPointer(display_->display(), None, display_->root(), 0, 0, 0, 0, 0, 0);
  // The answer comes from a click made while the box's own loop runs; a
  // timer of the message layer does the clicking from inside that loop.
  struct Clicker {
    static kit::LResult Procedure(kit::WindowHandle window, kit::MessageId message, kit::WParam, kit::LParam) {
      if (message == platform::kTimerMessage) {
        platform::KillTimer(window, 1);
        // The box is centred on the 1024 x 768 screen; "Cancel" is its rightmost button.
        std::system("xdotool mousemove --sync 640 434 click 1 >/dev/null 2>&1");
      }
      return 0;
    }
  };
  const platform::WindowHandle clicker = platform::CreateWindow(platform::kStaticClassName, "clicker");
  platform::SetWindowProcedure(clicker, &Clicker::Procedure);
  platform::SetTimer(clicker, 1, 500);
  EXPECT_EQ(kit::MessageBox(nullptr, "Stop the installation?", "Question", kit::kMbOkCancel), kit::kIdCancel);
  platform::DestroyWindow(clicker);
}

// A request naming a window that is gone (BadWindow) must not end the
// program, whoever's window it was; nor may events still queued for a kit
// window that was destroyed meanwhile.
TEST_F(X11, ProtocolErrorsAndEventsOfDestroyedWindowsAreHarmless) {
  Display* dpy = display_->display();
  const Window gone = XCreateSimpleWindow(dpy, display_->root(), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(dpy, gone);
  XMapWindow(dpy, gone);
  XStoreName(dpy, gone, "gone");
  XRaiseWindow(dpy, gone);
  XSync(dpy, False);
  display_->ProcessPending();

  auto window = std::make_unique<TestWindow>("UITestWindow.xml", PrepareSmokeWindow);
  ASSERT_NE(window->Create(nullptr, "short-lived", kit::kStyleVisible, 0), nullptr);
  const Window xid = XidOf(*window);
  ASSERT_NE(xid, None);
  window->SetIcon({});  // no icon file
  XSync(dpy, False);    // its map and expose events wait in the queue
  window.reset();
  XMapWindow(dpy, xid);
  XSync(dpy, False);
  EXPECT_FALSE(PumpUntil([] { return false; }, 200));
  EXPECT_FALSE(kit::RaiseWindowWithCaption("short-lived"));
}

// The tray menu opens at the pointer with its items in order; a click on an
// item sends its command to the owner, a click elsewhere only closes it.
// Where the menu test's timer clicks.
int g_click_x = 0, g_click_y = 0;

TEST_F(X11, PopupMenuAtThePointerSendsTheChosenCommand) {
  struct Clicker {
    static kit::LResult Procedure(kit::WindowHandle window, kit::MessageId message, kit::WParam, kit::LParam) {
      if (message == platform::kTimerMessage) {
        platform::KillTimer(window, 1);
        std::system(("xdotool mousemove --sync " + std::to_string(g_click_x) + " " + std::to_string(g_click_y) +
                     " click 1 >/dev/null 2>&1").c_str());
      }
      return 0;
    }
  };
  TestWindow owner("UITestWindow.xml", PrepareSmokeWindow);
  ASSERT_NE(owner.Create(nullptr, "menu owner", 0, 0), nullptr);
  const platform::WindowHandle clicker = platform::CreateWindow(platform::kStaticClassName, "clicker");
  platform::SetWindowProcedure(clicker, &Clicker::Procedure);
  const std::vector<kit::MenuItem> items{{"打开", 40004}, {"退出", 40003}};

  struct Case {
    int click_dx, click_dy;  // from the pointer where the menu opened
    std::vector<std::string> events;
  };
  for (const Case& c : {Case{20, 2 + 26 + 13, {"command:40003"}}, Case{20, 2 + 13, {"command:40004"}},
                        Case{-100, -100, {}}}) {
    XWarpPointer(display_->display(), None, display_->root(), 0, 0, 0, 0, 300, 300);
    XSync(display_->display(), False);
    g_click_x = 300 + c.click_dx;
    g_click_y = 300 + c.click_dy;
    owner.events.clear();
    platform::SetTimer(clicker, 1, 300);
    EXPECT_TRUE(kit::TrackPopupMenu(items, owner.GetHWND()));
    PumpUntil([&] { return !owner.events.empty(); }, 300);
    EXPECT_EQ(owner.events, c.events) << "click at +" << c.click_dx << ",+" << c.click_dy;
  }
  platform::DestroyWindow(clicker);
}

TEST_F(X11, TrayIconDocksWithATrayManagerAndHearsItsReturn) {
  kit::TrayIconData data;
  data.window = platform::CreateWindow(platform::kStaticClassName, "tray owner");
  data.id = 1;
  data.callback_message = 0x046F;
  data.images = {{2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}}};
  data.tip = kCaption;
  EXPECT_FALSE(kit::AddTrayIcon(data)) << "no tray manager yet";

  // A tray manager of our own on another connection: takes the selection,
  // announces itself and receives the dock request.
  Display* tray = XOpenDisplay(nullptr);
  ASSERT_NE(tray, nullptr);
  const Window root = DefaultRootWindow(tray);
  const Window manager = XCreateSimpleWindow(tray, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = XInternAtom(tray, "_NET_SYSTEM_TRAY_S0", False);
  XSetSelectionOwner(tray, selection, manager, CurrentTime);
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = XInternAtom(tray, "MANAGER", False);
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(manager);
  XSendEvent(tray, root, False, StructureNotifyMask, &announce);
  XSync(tray, False);

  const kit::MessageId taskbar_created = platform::RegisterMessageName(kit::kTaskbarCreatedName);
  platform::Message message;
  bool told = false;
  PumpUntil([&] {
    while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
      if (message.window == data.window && message.message == taskbar_created) told = true;
    }
    return told;
  }, 5000);
  EXPECT_TRUE(told) << "the owner hears that a tray manager appeared";

  EXPECT_TRUE(kit::AddTrayIcon(data));
  XEvent request{};
  bool docked = false;
  for (int i = 0; i < 100 && !docked; ++i) {
    while (XPending(tray) > 0) {
      XNextEvent(tray, &request);
      if (request.type == ClientMessage && request.xclient.data.l[1] == 0 && request.xclient.data.l[2] != 0) {
        docked = true;
      }
    }
    if (!docked) PumpUntil([] { return false; }, 20);
  }
  EXPECT_TRUE(docked) << "the manager received the dock request";
  if (docked) {
    // A GTK tray sizes the embedded icon from these hints: without a minimum it is one pixel wide.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(tray, static_cast<Window>(request.xclient.data.l[2]), &hints, &supplied), 0);
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_GE(hints.min_width, 16);
    EXPECT_GE(hints.min_height, 16);
  }
  EXPECT_TRUE(kit::RemoveTrayIcon(data.window, 1));
  EXPECT_FALSE(kit::RemoveTrayIcon(data.window, 1));
  XCloseDisplay(tray);
  platform::DestroyWindow(data.window);
}

// Start-up benchmarks hear of the first frame on the display once, through
// the pipe the environment names; frames painted before the window is
// mapped do not count.
TEST_F(X11, TheFirstFrameOnTheDisplayIsSignalledOnceThroughThePipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  setenv(kit::kFirstFrameFdVariable, std::to_string(ends[1]).c_str(), 1);
  const auto readable = [&] {
    pollfd wait{ends[0], POLLIN, 0};
    return poll(&wait, 1, 0) == 1;
  };

  TestWindow hidden("UITestWindow.xml", PrepareSmokeWindow);
  ASSERT_NE(hidden.Create(nullptr, kCaption, 0, 0x100, 0, 0, 400, 340), nullptr);
  hidden.manager().NeedUpdate();
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(readable()) << "a window that was never shown has shown no frame";

  TestWindow shown("UITestWindow.xml", PrepareSmokeWindow);
  ASSERT_NE(shown.Create(nullptr, kCaption, 0, 0x100, 0, 0, 400, 340), nullptr);
  shown.ShowWindow(true, true);
  ASSERT_TRUE(PumpUntil(readable, 5000));
  hidden.ShowWindow(true, true);  // a second window's frames say nothing more
  PumpUntil([] { return false; }, 200);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  std::string text;
  char buffer[64];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(text, "first frame\n");
  EXPECT_EQ(n, 0) << "the end of the pipe: the kit closed its end after the line";
  close(ends[0]);
  unsetenv(kit::kFirstFrameFdVariable);
}

}  // namespace
