/*
 * Puts one message-layer window on the X server as an undecorated, fixed-size window with a cairo
 * surface for its image. The constructor creates the X window, sets its window manager hints and
 * input context, and registers with X11Display, which then hands each of the window's events to
 * OnXEvent. OnXEvent and the button, motion and key handlers turn X events into the kit's window
 * messages and send them synchronously through Send. Because a handler may destroy this object
 * during such a send, the shared alive_ flag is copied before sending and checked afterwards.
 * Mapping state (mapped_, focus_on_map_) defers focus and raising until the server has actually
 * mapped the window.
 */
#include "kit/window/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <unistd.h>

#include <vector>

#include "kit/controls/event.h"
#include "kit/graphics/icon_file.h"
#include "kit/window/first_frame_signal.h"

namespace kit {
namespace {

// In X server milliseconds: a left press within 400 ms of the previous one also counts as a
// double-click.
constexpr Time kDoubleClickTime = 400;

// _MOTIF_WM_HINTS: which of its fields count, and the window manager's functions.
constexpr unsigned long kMotifFunctions = 1;
constexpr unsigned long kMotifDecorations = 2;
constexpr unsigned long kMotifMove = 4;
constexpr unsigned long kMotifMinimize = 8;
constexpr unsigned long kMotifClose = 32;

// Only Shift and Control are passed on; other modifier bits are dropped.
unsigned Modifiers(unsigned state) {
  return ((state & ShiftMask) ? kShift : 0u) | ((state & ControlMask) ? kControl : 0u);
}

// Keypad keys map to the same keys as their main-block ones. Any symbol not listed, every letter
// except a or A included, gives kNone and so reaches the window only as text.
Key KeyOf(KeySym symbol) {
  switch (symbol) {
    case XK_Left: case XK_KP_Left: return Key::kLeft;
    case XK_Right: case XK_KP_Right: return Key::kRight;
    case XK_Up:
    case XK_KP_Up:
      return Key::kUp;
    case XK_Down:
    case XK_KP_Down:
      return Key::kDown;
    case XK_Home: case XK_KP_Home: return Key::kHome;
    case XK_End: case XK_KP_End: return Key::kEnd;
    case XK_BackSpace: return Key::kBackspace;
    case XK_Delete: case XK_KP_Delete: return Key::kDelete;
    case XK_Return: case XK_KP_Enter: return Key::kReturn;
    // Shift+Tab arrives as the left tab of ISO layouts.
    case XK_Tab: case XK_ISO_Left_Tab: return Key::kTab;
    case XK_space: case XK_KP_Space: return Key::kSpace;
    case XK_Escape: return Key::kEscape;
    case XK_a: case XK_A: return Key::kA;
    default: return Key::kNone;
  }
}

}  // namespace

X11Window::X11Window(X11Display& display, WindowHandle handle, const std::string& caption,
                           const Rect& screen_rect, Kind kind)
    : display_(display), handle_(handle), popup_(kind == Kind::kPopup) {
  Display* dpy = display_.display();
  // An X window cannot have a 0 size, so each side is at least 1.
  size_ = {std::max(1, screen_rect.width()), std::max(1, screen_rect.height())};
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(dpy, display_.screen());
  // Popups bypass the window manager with override-redirect, so it neither places nor decorates
  // them.
  attributes.override_redirect = popup_ ? True : False;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                          LeaveWindowMask | KeyPressMask | FocusChangeMask | StructureNotifyMask;
  window_ = XCreateWindow(dpy, display_.root(), screen_rect.left, screen_rect.top, size_.cx, size_.cy, 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
  // Registered at once, so that X11Display routes this window's events to OnXEvent from the first
  // one on.
  display_.Register(window_, this);

  Atom protocols[] = {display_.GetAtom("WM_DELETE_WINDOW")};
  // With WM_DELETE_WINDOW in the protocols, the window manager's close arrives as a ClientMessage
  // that OnXEvent turns into the close message.
  XSetWMProtocols(dpy, window_, protocols, 1);
  // No decorations: the skin draws the whole window, caption included. Of
  // the window manager's functions only moving, minimising and closing: the
  // skin is drawn for one size, so it is neither resized nor maximised.
  struct {
    unsigned long flags, functions, decorations;
    long input_mode;
    unsigned long status;
  } hints{kMotifFunctions | kMotifDecorations, kMotifMove | kMotifMinimize | kMotifClose, 0, 0, 0};
  XChangeProperty(dpy, window_, display_.GetAtom("_MOTIF_WM_HINTS"), display_.GetAtom("_MOTIF_WM_HINTS"), 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
  const Atom type = display_.GetAtom(popup_ ? "_NET_WM_WINDOW_TYPE_POPUP_MENU" : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(dpy, window_, display_.GetAtom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  const long pid = getpid();
  XChangeProperty(dpy, window_, display_.GetAtom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // The minimum and maximum equal the size, so the window manager cannot resize the window.
  SetSizeHints(screen_rect.left, screen_rect.top);
  XWMHints wm_hints{};
  // The input hint asks the window manager to give this window the keyboard focus.
  wm_hints.flags = InputHint;
  wm_hints.input = True;
  XSetWMHints(dpy, window_, &wm_hints);
  SetCaption(caption);

  // The input context is made only when the display opened an input method; without one, OnKey
  // falls back to XLookupString.
  if (display_.input_method() != nullptr) {
    input_context_ = XCreateIC(display_.input_method(), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                               XNClientWindow, window_, XNFocusWindow, window_, nullptr);
  }
  // The surface is as big as size_ and is resized with it in Move and on ConfigureNotify.
  surface_ = cairo_xlib_surface_create(dpy, window_, DefaultVisual(dpy, display_.screen()), size_.cx, size_.cy);
}

X11Window::~X11Window() {
  *alive_ = false;
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (input_context_ != nullptr) XDestroyIC(input_context_);
  // Unregistered before the X window is destroyed, so that its later events find no target and are
  // dropped.
  display_.Unregister(window_);
  XDestroyWindow(display_.display(), window_);
  // The destroy is flushed so that it reaches the server without waiting for the next flush.
  XFlush(display_.display());
}

void X11Window::SetCaption(const std::string& caption) {
  Display* dpy = display_.display();
  XStoreName(dpy, window_, caption.c_str());
  // WM_NAME from XStoreName is kept for older readers; _NET_WM_NAME holds the UTF-8 caption.
  XChangeProperty(dpy, window_, display_.GetAtom("_NET_WM_NAME"), display_.GetAtom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(caption.data()),
                  static_cast<int>(caption.size()));
  XClassHint class_hint{const_cast<char*>("orbweld"), const_cast<char*>("Orbweld")};
  XSetClassHint(dpy, window_, &class_hint);
}

void X11Window::Show(bool activate) {
  minimized_ = false;
  map_requested_ = true;
  // Focus is deferred to MapNotify, since an unmapped window cannot take it; popups never take it
  // on map.
  focus_on_map_ = activate && !popup_;
  XMapRaised(display_.display(), window_);
  // A window that is already mapped gets no new MapNotify, so it is raised and focused here.
  if (mapped_ && activate) Raise();
  XFlush(display_.display());
}

void X11Window::Hide() {
  map_requested_ = false;
  XUnmapWindow(display_.display(), window_);
  XFlush(display_.display());
}

void X11Window::Minimize() {
  minimized_ = true;
  XIconifyWindow(display_.display(), window_, display_.screen());
  XFlush(display_.display());
}

void X11Window::Restore() {
  minimized_ = false;
  Show(true);
}

void X11Window::Raise() {
  Display* dpy = display_.display();
  XRaiseWindow(dpy, window_);
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = window_;
  activate.xclient.message_type = display_.GetAtom("_NET_ACTIVE_WINDOW");
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 1;
  activate.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, display_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
  // Only a mapped window can take the input focus; an unmapped one is focused on its MapNotify
  // through focus_on_map_.
  if (mapped_) XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
  XFlush(dpy);
}

// Pins the window to size_ by making its minimum, maximum and requested sizes equal, with the
// given position.
void X11Window::SetSizeHints(int x, int y) {
  XSizeHints size_hints{};
  size_hints.flags = PPosition | PSize | PMinSize | PMaxSize;
  size_hints.x = x;
  size_hints.y = y;
  size_hints.width = size_hints.min_width = size_hints.max_width = size_.cx;
  size_hints.height = size_hints.min_height = size_hints.max_height = size_.cy;
  XSetWMNormalHints(display_.display(), window_, &size_hints);
}

void X11Window::Move(const Rect& screen_rect) {
  // Each side is clamped to at least 1, as in the constructor.
  const Size size{std::max(1, screen_rect.width()), std::max(1, screen_rect.height())};
  if (size.cx != size_.cx || size.cy != size_.cy) {
    size_ = size;
    // The window manager keeps a window within its hints, so they change first.
    SetSizeHints(screen_rect.left, screen_rect.top);
  }
  XMoveResizeWindow(display_.display(), window_, screen_rect.left, screen_rect.top, size_.cx, size_.cy);
  // The cairo surface must know the new size, or drawing stays clipped to the old one.
  cairo_xlib_surface_set_size(surface_, size_.cx, size_.cy);
  XFlush(display_.display());
}

// The position is the window's origin translated into root coordinates; the size is the cached
// size_, without a server round trip.
Rect X11Window::ScreenRect() const {
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display_.display(), window_, display_.root(), 0, 0, &x, &y, &child);
  return {x, y, x + size_.cx, y + size_.cy};
}

void X11Window::SetIcon(const IconImage& icon) {
  // The pixel count must equal width times height; a 16 x 16 icon needs 256 pixels.
  if (icon.pixels.empty() || icon.pixels.size() != static_cast<size_t>(icon.width) * icon.height) {
    // No icon (its file is missing): the window shows the desktop's default.
    XDeleteProperty(display_.display(), window_, display_.GetAtom("_NET_WM_ICON"));
    return;
  }
  // _NET_WM_ICON holds width, height, then the pixels. Format-32 data is passed to Xlib as longs,
  // so a 16 x 16 icon gives 258 of them.
  std::vector<long> data;
  data.reserve(2 + icon.pixels.size());
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (uint32_t pixel : icon.pixels) data.push_back(static_cast<long>(pixel));
  XChangeProperty(display_.display(), window_, display_.GetAtom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

Size X11Window::ScreenSize() const {
  return {DisplayWidth(display_.display(), display_.screen()), DisplayHeight(display_.display(), display_.screen())};
}

void X11Window::SetOwner(const NativeWindow& owner) {
  // Windows of the other kind (made while the kit was headless) have no place on the server.
  if (const auto* on_server = dynamic_cast<const X11Window*>(&owner)) {
    XSetTransientForHint(display_.display(), window_, on_server->xid());
  }
}

void X11Window::Present(cairo_surface_t* image, const Rect& rect) {
  if (image == nullptr || rect.empty()) return;
  cairo_t* cr = cairo_create(surface_);
  // The image is placed at 0, 0, so the window gets the same rectangle of it. SOURCE replaces the
  // window's pixels instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  // A frame drawn before the map reaches no screen; only a shown one counts.
  if (mapped_ && FirstFrameSignalWanted()) {
    XSync(display_.display(), False);  // the frame has been drawn by the server, not only queued
    SignalFirstFrame();
  }
}

// Owner events are off, so pointer events go to this window wherever the pointer is; true only on
// GrabSuccess.
bool X11Window::GrabPointer() {
  return XGrabPointer(display_.display(), window_, False,
                      ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                      None, CurrentTime) == GrabSuccess;
}

bool X11Window::GrabKeyboard() {
  return XGrabKeyboard(display_.display(), window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
}

// A synchronous send: the window's handler, and anything it destroys, runs before this returns.
LResult X11Window::Send(MessageId message, WParam wparam, LParam lparam) {
  return platform::SendMessage(handle_, message, wparam, lparam);
}

void X11Window::OnXEvent(XEvent& event) {
  const auto alive = alive_;  // a message handler may destroy this window
  switch (event.type) {
    case Expose:
      // The count says how many Expose events still follow, so only the last one of a series asks
      // for a paint.
      if (event.xexpose.count == 0) Send(kPaintMessage, 1, 0);  // the last of a series
      break;
    case ConfigureNotify:
      // Only a change of size is passed on; a pure move produces no message. The size is packed as
      // width in the low 16 bits and height in the high 16 bits.
      if (event.xconfigure.width != size_.cx || event.xconfigure.height != size_.cy) {
        size_ = {event.xconfigure.width, event.xconfigure.height};
        cairo_xlib_surface_set_size(surface_, size_.cx, size_.cy);
        Send(kSizeMessage, 0, PackPoint(size_.cx, size_.cy));
      }
      break;
    case MapNotify:
      // The content shown before the map is not kept, so a paint is requested. A focus asked for
      // in Show is given now that the window can take it.
      mapped_ = true;
      minimized_ = false;
      if (focus_on_map_) {
        focus_on_map_ = false;
        XSetInputFocus(display_.display(), window_, RevertToParent, CurrentTime);
      }
      Send(kPaintMessage, 1, 0);
      break;
    case UnmapNotify:
      mapped_ = false;
      break;
    case ButtonPress:
      OnButtonPress(event.xbutton);
      break;
    case ButtonRelease:
      OnButtonRelease(event.xbutton);
      break;
    case MotionNotify:
      OnMotion(event.xmotion);
      break;
    case LeaveNotify:
      // Crossings caused by grabs and ungrabs are ignored; only a real leave is reported.
      if (event.xcrossing.mode == NotifyNormal) Send(kMouseLeaveMessage, 0, 0);
      break;
    case KeyPress:
      OnKey(event.xkey);
      break;
    case FocusIn:
    case FocusOut:
      // Events of detail NotifyPointer only say that the pointer is in this
      // window while the focus follows the pointer: the window neither gets
      // nor loses the focus with them (one comes when the window is given
      // the focus it never had, and must not take the focus from its controls).
      if (event.xfocus.detail == NotifyPointer) break;
      // Focus changes caused by grabs and ungrabs are ignored. The input context follows the
      // window's focus so that composing only happens in the focused window.
      if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) {
        if (input_context_ != nullptr) {
          event.type == FocusIn ? XSetICFocus(input_context_) : XUnsetICFocus(input_context_);
        }
        Send(event.type == FocusIn ? kSetFocusMessage : kKillFocusMessage, 0, 0);
      }
      break;
    case ClientMessage:
      if (static_cast<Atom>(event.xclient.data.l[0]) == display_.GetAtom("WM_DELETE_WINDOW")) {
        // Posted, so the close is handled after this event returns, by the window's handler and
        // then the default processing.
        platform::PostMessage(handle_, platform::kCloseMessage, 0, 0);
      }
      break;
    default:
      break;
  }
  (void)alive;
}

// A left press on the caption of a non-popup window starts a drag and sends no button-down.
// drag_offset_ keeps where in the window the press was.
void X11Window::OnButtonPress(const XButtonEvent& event) {
  if (event.button != Button1) return;
  const auto alive = alive_;
  if (!popup_ && Send(kNcHitTestMessage, 0, PackPoint(event.x_root, event.y_root)) == kHitCaption) {
    if (!*alive) return;
    dragging_ = true;
    drag_offset_ = {event.x, event.y};
    return;
  }
  if (!*alive) return;
  // For example, presses at times 1000 and 1300 give 300 < 400, so a double-click. The button-down
  // is sent before the double-click message.
  const bool double_click = event.time - last_click_time_ < kDoubleClickTime;
  last_click_time_ = event.time;
  Send(kLButtonDownMessage, Modifiers(event.state), PackPoint(event.x, event.y));
  if (double_click && *alive) Send(kLButtonDblClkMessage, Modifiers(event.state), PackPoint(event.x, event.y));
}

void X11Window::OnButtonRelease(const XButtonEvent& event) {
  // A right release is reported without modifiers, and no right press is ever sent.
  if (event.button == Button3) {
    Send(kRButtonUpMessage, 0, PackPoint(event.x, event.y));
    return;
  }
  if (event.button != Button1) return;
  // The release that ends a drag is swallowed, so controls never see an up without a down.
  if (dragging_) {
    dragging_ = false;
    return;
  }
  Send(kLButtonUpMessage, 0, PackPoint(event.x, event.y));
}

void X11Window::OnMotion(const XMotionEvent& event) {
  if (!dragging_) {
    Send(kMouseMoveMessage, 0, PackPoint(event.x, event.y));
    return;
  }
  // The new position is the pointer's root position less the press offset. A press at 30, 10 in
  // the window with the pointer now at 530, 210 puts the window at 500, 200.
  const WindowPos pos{event.x_root - drag_offset_.x, event.y_root - drag_offset_.y, size_.cx, size_.cy};
  const auto alive = alive_;
  // The handler is told of the new place before the window moves; the move is skipped if it
  // destroyed the window.
  Send(kWindowPosChangingMessage, 0, reinterpret_cast<LParam>(&pos));
  if (!*alive) return;
  XMoveWindow(display_.display(), window_, pos.x, pos.y);
}

void X11Window::OnKey(XKeyEvent& event) {
  char buffer[64];
  KeySym symbol = NoSymbol;
  Status status = 0;
  int length = 0;
  std::string text;
  if (input_context_ != nullptr) {
    // One byte is kept back from the buffer. On XBufferOverflow the returned length is the size
    // needed, and the lookup is repeated with a buffer that large.
    length = Xutf8LookupString(input_context_, &event, buffer, sizeof(buffer) - 1, &symbol, &status);
    if (status == XBufferOverflow) {
      std::vector<char> large(length + 1);
      length = Xutf8LookupString(input_context_, &event, large.data(), length, &symbol, &status);
      text.assign(large.data(), std::max(0, length));
    } else if (status == XLookupChars || status == XLookupBoth) {
      text.assign(buffer, std::max(0, length));
    }
    // The symbol counts only when the status says one was returned; otherwise it is cleared so
    // that KeyOf gives kNone.
    if (status != XLookupKeySym && status != XLookupBoth) symbol = NoSymbol;
  } else {
    length = XLookupString(&event, buffer, sizeof(buffer) - 1, &symbol, nullptr);
    text.assign(buffer, std::max(0, length));
  }
  const auto alive = alive_;
  const Key key = KeyOf(symbol);
  const unsigned modifiers = Modifiers(event.state);
  // The key message goes first; the text is sent only if that handler left the window alive.
  if (key != Key::kNone) {
    Send(kKeyDownMessage, static_cast<WParam>(key), modifiers);
    if (!*alive) return;
  }
  // Text typed with Control held is a shortcut, not text.
  if (!text.empty() && (modifiers & kControl) == 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F) {
    // The pointer to the local string is valid only during this synchronous send.
    Send(kTextInputMessage, reinterpret_cast<WParam>(&text), 0);
  }
}

}  // namespace kit
