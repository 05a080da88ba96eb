/*
 * Plays a tray manager and an iconifying window manager on an X connection of its own. The
 * constructor opens that connection, selects substructure events on the root window and starts a
 * thread that owns the connection until the destructor stops it. StartTray only sets a flag and
 * writes a byte to the wake pipe; the thread then creates the panel and an owner window, takes the
 * tray selection and announces it. Handle, run on that thread, docks icons into the panel and
 * unmaps windows that ask to be iconic. IsMapped opens a second connection, so the test thread
 * never touches the thread's Display.
 */
#include "whole_run/x11/fake_desktop.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>

// Xlib's macros come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace whole_run {

namespace {

// The opcode value that _NET_SYSTEM_TRAY_OPCODE messages carry in data.l[1] for a dock request.
constexpr long kRequestDock = 0;

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

FakeDesktop::FakeDesktop() {
  Display* display = XOpenDisplay(nullptr);
  // display_ is set only once both the connection and the wake pipe exist; otherwise connected()
  // is false, no thread starts and the destructor returns at once.
  if (display == nullptr || pipe(wake_) != 0) return;
  display_ = display;
  // Client messages sent to the root window with this mask reach us: the
  // iconify request among them.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  // Waits until the server has applied the event selection, so it is in force before the thread
  // reads any event.
  XSync(display, False);
  thread_ = std::thread([this] { Run(); });
}

FakeDesktop::~FakeDesktop() {
  if (display_ == nullptr) return;
  // stop_ is set before the wake byte, so the woken poll returns to a loop test that ends the
  // thread rather than waiting out its 100 ms timeout.
  stop_ = true;
  const char wake = 1;
  (void)!write(wake_[1], &wake, 1);
  // Joined before XCloseDisplay, because the thread uses the connection until it leaves Run.
  thread_.join();
  XCloseDisplay(AsDisplay(display_));
  close(wake_[0]);
  close(wake_[1]);
}

void FakeDesktop::StartTray() {
  // Run reads this flag with exchange, so several calls before the thread looks start the tray
  // only once.
  start_tray_ = true;
  const char wake = 1;
  (void)!write(wake_[1], &wake, 1);
}

bool FakeDesktop::IsMapped(const std::string& name) const {
  // A connection of the caller's own: the desktop's belongs to its thread.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool viewable = false;
  // Only direct children of the root are searched; a window nested inside another is not found.
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      char* window_name = nullptr;
      if (XFetchName(display, children[i], &window_name) == 0 || window_name == nullptr) continue;
      const bool same = name == window_name;
      XFree(window_name);
      XWindowAttributes attributes{};
      // Any one child with this name that is viewable makes the answer true.
      if (same && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        viewable = true;
      }
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return viewable;
}

void FakeDesktop::Run() {
  Display* display = AsDisplay(display_);
  while (!stop_) {
    // exchange(false) clears the request as it is taken, so each StartTray is acted on once.
    if (start_tray_.exchange(false)) {
      const Window root = DefaultRootWindow(display);
      // The panel sits at the screen's top left, which is where IconX and IconY point once an icon
      // fills it.
      panel_ = XCreateSimpleWindow(display, root, 0, 0, kPanelSize, kPanelSize, 0, 0, 0x404040);
      XMapWindow(display, panel_);
      manager_ = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
      const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
      // The 1×1 window is never mapped; it exists only to own the tray selection for screen 0.
      XSetSelectionOwner(display, selection, manager_, CurrentTime);
      XEvent announce{};
      announce.xclient.type = ClientMessage;
      announce.xclient.window = root;
      announce.xclient.message_type = XInternAtom(display, "MANAGER", False);
      announce.xclient.format = 32;
      announce.xclient.data.l[0] = CurrentTime;
      announce.xclient.data.l[1] = static_cast<long>(selection);
      announce.xclient.data.l[2] = static_cast<long>(manager_);
      // Per the system-tray protocol, data.l[1] names the selection and data.l[2] its owner, so a
      // client waiting on the root learns that a tray now exists.
      XSendEvent(display, root, False, StructureNotifyMask, &announce);
      XFlush(display);
    }
    // Events Xlib has already read into its queue would not wake poll on the socket, so they are
    // drained first.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      Handle(&event);
    }
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Waits on the X socket and the wake pipe for up to 100 ms; the wake bytes are read away so
    // the next poll does not return at once.
    if (poll(waits, 2, 100) > 0 && (waits[1].revents & POLLIN)) {
      char drained[16];
      (void)!read(wake_[0], drained, sizeof drained);
    }
  }
}

void FakeDesktop::Handle(void* raw) {
  Display* display = AsDisplay(display_);
  const XEvent& event = *static_cast<XEvent*>(raw);
  if (event.type != ClientMessage) return;
  const Atom type = event.xclient.message_type;
  // For a dock request data.l[2] holds the icon window.
  if (type == XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False) && event.xclient.data.l[1] == kRequestDock) {
    const Window icon = static_cast<Window>(event.xclient.data.l[2]);
    XReparentWindow(display, icon, panel_, 0, 0);
    // The icon is sized to fill the panel, so its middle is at kPanelSize / 2 on both axes.
    XResizeWindow(display, icon, kPanelSize, kPanelSize);
    XMapWindow(display, icon);
    XFlush(display);
    // docks_ is atomic because the test thread reads it while this thread counts.
    ++docks_;
  } else if (type == XInternAtom(display, "WM_CHANGE_STATE", False) && event.xclient.data.l[0] == IconicState) {
    // Unmapping is what a window manager does for an iconify request; IsMapped then reports the
    // window as not viewable.
    XUnmapWindow(display, event.xclient.window);
    XFlush(display);
  }
}

}  // namespace whole_run
