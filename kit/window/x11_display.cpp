#include "kit/window/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/graphics/dpi_scaler.h"
#include "platform/debug_output.h"
#include "platform/message_queue.h"

namespace kit {
namespace {

bool g_forced_headless = false;

// X protocol errors (a window gone between two requests) must not end the
// program, which is what Xlib's default handler does.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The leading whole number of a resource ("96", "120.5" gives 120); one
// beyond the range of int gives the nearest int instead of undefined behaviour.
int LeadingNumber(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

int ReadScale(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 100;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  char* type = nullptr;
  XrmValue value{};
  int scale = 100;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    scale = DpiScaler::ScaleForDpi(LeadingNumber(value.addr));
  }
  XrmDestroyDatabase(database);
  return DpiScaler(scale).scale();
}

std::string WindowCaption(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string caption;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    caption.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return caption;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    caption = name;
    XFree(name);
  }
  return caption;
}

// Searches the top-level windows and, for window managers that reparent,
// one level below them.
Window FindByCaption(Display* display, Window parent, const std::string& caption, int depth) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    if (WindowCaption(display, children[i]) == caption) found = children[i];
  }
  for (unsigned int i = 0; i < count && found == None && depth > 0; ++i) {
    found = FindByCaption(display, children[i], caption, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

void SetHeadless(bool headless) { g_forced_headless = headless; }

bool IsHeadless() { return X11Display::Get() == nullptr; }

int SystemScale() {
  X11Display* display = X11Display::Get();
  return display != nullptr ? display->scale() : 100;
}

X11Display* X11Display::Get() {
  if (g_forced_headless) return nullptr;
  static X11Display* instance = []() -> X11Display* {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    Display* display = OpenDisplayWithin("", kDisplayAnswerLimit);
    if (display == nullptr) {
      platform::WriteDebugOutput("[kit] no X display answered; windows are headless\n");
      return nullptr;
    }
    return new X11Display(display);  // lives as long as the process
  }();
  return instance;
}

Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds limit) {
  struct Attempt {
    std::mutex mutex;
    Display* display = nullptr;
    bool given_up = false;
  };
  auto attempt = std::make_shared<Attempt>();
  // The connection is made on a thread of its own, because only the waiting
  // can be bounded: a blocked XOpenDisplay cannot be interrupted.
  std::unique_ptr<platform::Thread> opener = platform::Thread::Start([attempt, name] {
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    std::lock_guard lock(attempt->mutex);
    if (attempt->given_up) {
      if (display != nullptr) XCloseDisplay(display);
      return;
    }
    attempt->display = display;
  });
  if (!opener) return XOpenDisplay(name.empty() ? nullptr : name.c_str());
  const auto wait_ms = static_cast<uint32_t>(std::max<std::chrono::milliseconds::rep>(0, limit.count()));
  opener->WaitForExit(wait_ms);
  // Taken under the lock: a connection made just after the wait is used, not lost.
  std::lock_guard lock(attempt->mutex);
  if (attempt->display == nullptr) attempt->given_up = true;
  return attempt->display;
}

X11Display::X11Display(Display* display)
    : display_(display), screen_(DefaultScreen(display)), root_(RootWindow(display, DefaultScreen(display))) {
  XSetErrorHandler(IgnoreXError);
  scale_ = ReadScale(display_);
  std::setlocale(LC_CTYPE, "");
  if (XSupportsLocale()) XSetLocaleModifiers("");
  input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  XSelectInput(display_, root_, StructureNotifyMask);
  platform::AddWaitDescriptor(
      ConnectionNumber(display_), [this] { ProcessPending(); },
      [this] {
        ProcessPending();
        XFlush(display_);
      });
}

Atom X11Display::GetAtom(const char* name) {
  auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
  const Atom atom = XInternAtom(display_, name, False);
  atoms_.emplace(name, atom);
  return atom;
}

void X11Display::Register(Window window, X11EventTarget* target) { targets_[window] = target; }
void X11Display::Unregister(Window window) { targets_.erase(window); }

int X11Display::AddRootListener(std::function<void(XEvent&)> listener) {
  root_listeners_[next_listener_] = std::move(listener);
  return next_listener_++;
}

void X11Display::RemoveRootListener(int id) { root_listeners_.erase(id); }

void X11Display::ProcessPending() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (XFilterEvent(&event, None)) continue;  // taken by the input method
    Dispatch(event);
  }
}

void X11Display::Dispatch(XEvent& event) {
  if (event.xany.window == root_ || (event.type == ClientMessage && event.xclient.window == root_)) {
    const auto listeners = root_listeners_;  // a listener may remove itself
    for (const auto& [id, listener] : listeners) {
      if (root_listeners_.count(id) != 0) listener(event);
    }
    return;
  }
  auto found = targets_.find(event.xany.window);
  if (found != targets_.end()) found->second->OnXEvent(event);
}

bool RaiseWindowWithCaption(const std::string& caption) {
  if (g_forced_headless) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetErrorHandler(IgnoreXError);
  const Window root = DefaultRootWindow(display);
  const Window window = FindByCaption(display, root, caption, 1);
  if (window != None) {
    XMapRaised(display, window);
    // A window manager moves the focus on this request; without one the
    // window is raised above the others and its owner takes the focus when
    // it sees the map.
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;  // from a pager-like source: honoured by window managers
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != None;
}

}  // namespace kit
