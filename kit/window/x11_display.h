#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "kit/window/display.h"

namespace kit {

// Receives the X events of one window.
class X11EventTarget {
 public:
  virtual void OnXEvent(XEvent& event) = 0;

 protected:
  ~X11EventTarget() = default;
};

// The one connection of the UI thread to the X server, opened on first use.
// Its socket is watched by the message layer's wait, so X events are handled
// in every message loop of the thread, nested ones too.
class X11Display {
 public:
  // Null in the headless mode.
  static X11Display* Get();

  Display* display() const { return display_; }
  int screen() const { return screen_; }
  Window root() const { return root_; }
  Atom GetAtom(const char* name);
  XIM input_method() const { return input_method_; }
  int scale() const { return scale_; }

  void Register(Window window, X11EventTarget* target);
  void Unregister(Window window);
  // Events of the root window (for example a tray manager appearing).
  int AddRootListener(std::function<void(XEvent&)> listener);
  void RemoveRootListener(int id);
  // Handles what has arrived; used by waits for a specific event.
  void ProcessPending();

 private:
  X11Display(Display* display);
  void Dispatch(XEvent& event);

  Display* display_;
  int screen_;
  Window root_;
  XIM input_method_ = nullptr;
  int scale_ = 100;
  std::map<std::string, Atom> atoms_;
  std::map<Window, X11EventTarget*> targets_;
  std::map<int, std::function<void(XEvent&)>> root_listeners_;
  int next_listener_ = 1;
};

// How long the kit waits for the X server named by DISPLAY to answer before
// it runs headless.
inline constexpr std::chrono::milliseconds kDisplayAnswerLimit{5000};

// Opens the display `name` (DISPLAY when empty), waiting at most `limit` for
// the server's answer: a server that accepts the connection and then never
// answers would hold XOpenDisplay for ever. Null when it refuses or does not
// answer in time; a connection that comes after that is closed unused.
Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds limit);

}  // namespace kit
