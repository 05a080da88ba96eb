/*
 * Provides system tray icons on X11 through the freedesktop system tray protocol. TrayHost finds
 * the tray manager as the owner of the _NET_SYSTEM_TRAY_S<screen> selection, creates a
 * TrayIconWindow for each (window, id) pair, and sends that window to the manager in a dock
 * request. Each icon window repaints from its images at whatever size the tray gives it, and
 * adjusts its size hints to stay square. A double left click and a right button release become
 * callback messages posted to the owning kit window. A single root listener watches for a new tray
 * manager and posts the taskbar-created message to every window that ever added an icon.
 */
#include "kit/window/tray_icon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "kit/window/x11_display.h"

namespace kit {
namespace {

// The dock opcode of the system tray protocol, sent in data.l[1].
constexpr long kRequestDock = 0;
// X server times are in milliseconds, so two left presses less than 400 ms apart count as a double
// click.
constexpr Time kDoubleClickTime = 400;
// The side the icon window is created with and hinted at, before the tray sizes it.
constexpr int kIconSize = 22;
// Sides a tray may ask for; anything else is not an icon size.
constexpr int kMinSide = 8;
constexpr int kMaxSide = 256;
constexpr long kVertical = 1;  // _NET_SYSTEM_TRAY_ORIENTATION

// Screen 0 gives "_NET_SYSTEM_TRAY_S0".
std::string SelectionName(const X11Display& display) {
  return "_NET_SYSTEM_TRAY_S" + std::to_string(display.screen());
}

// One docked icon: a small window that the tray manager embeds.
class TrayIconWindow : public X11EventTarget {
 public:
  TrayIconWindow(X11Display& display, const TrayIconData& data) : display_(display), data_(data) {
    Display* dpy = display_.display();
    XSetWindowAttributes attributes{};
    // Expose drives painting, button events drive clicks, and StructureNotifyMask delivers the
    // ConfigureNotify sent when the tray resizes the icon.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    // A ParentRelative background lets the tray's own background show wherever the window is
    // cleared.
    attributes.background_pixmap = ParentRelative;
    // Created as a child of the root window; the tray manager embeds it after the dock request.
    window_ = XCreateWindow(dpy, display_.root(), 0, 0, kIconSize, kIconSize, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWEventMask | CWBackPixmap, &attributes);
    // Registering makes the display route this window's events to OnXEvent.
    display_.Register(window_, this);
    const long xembed_info[2] = {0, 1};  // protocol version 0, mapped
    XChangeProperty(dpy, window_, display_.GetAtom("_XEMBED_INFO"), display_.GetAtom("_XEMBED_INFO"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(xembed_info), 2);
    // The tip text becomes the window's name.
    XStoreName(dpy, window_, data_.tip.c_str());
    SetSizeHints(kIconSize);
  }
  ~TrayIconWindow() {
    // Unregistered before the window is destroyed, so no later event reaches a deleted object; the
    // flush sends the destroy request right away.
    display_.Unregister(window_);
    XDestroyWindow(display_.display(), window_);
    XFlush(display_.display());
  }

  bool Dock(Window manager) {
    // The orientation is read at docking time to decide which side FitTray follows.
    vertical_ = Orientation(manager) == kVertical;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = manager;
    request.xclient.message_type = display_.GetAtom("_NET_SYSTEM_TRAY_OPCODE");
    request.xclient.format = 32;
    // l[0] is the time, l[1] the dock opcode and l[2] the icon window.
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = kRequestDock;
    request.xclient.data.l[2] = static_cast<long>(window_);
    // An empty event mask delivers the event to the client that created the manager window. True
    // only means the request was sent, not that the tray docked the icon.
    const bool sent = XSendEvent(display_.display(), manager, False, NoEventMask, &request) != 0;
    XFlush(display_.display());
    return sent;
  }

  void OnXEvent(XEvent& event) override {
    switch (event.type) {
      case Expose:
        // Only the last event in a series of exposes (count 0) paints, so one exposure paints
        // once.
        if (event.xexpose.count == 0) Paint();
        break;
      case ConfigureNotify:
        // Moves that keep the size are ignored.
        if (event.xconfigure.width != size_.cx || event.xconfigure.height != size_.cy) {
          size_ = {event.xconfigure.width, event.xconfigure.height};
          // The tray gave the icon another size: draw it anew at that size.
          XClearArea(display_.display(), window_, 0, 0, 0, 0, True);
          FitTray();
        }
        break;
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          // Presses at 1000 and 1250 give 250 < 400, a double click. Resetting last_click_ to 0
          // means a third press at 1400 starts a new pair, since 1400 − 0 is not below 400.
          if (event.xbutton.time - last_click_ < kDoubleClickTime) {
            // wparam carries the icon id and lparam the kind of mouse event.
            platform::PostMessage(data_.window, data_.callback_message, data_.id, kLButtonDblClkMessage);
            last_click_ = 0;
          } else {
            last_click_ = event.xbutton.time;
          }
        }
        break;
      case ButtonRelease:
        // A right button release is posted on its own; a single left press posts nothing.
        if (event.xbutton.button == Button3) {
          platform::PostMessage(data_.window, data_.callback_message, data_.id, kRButtonUpMessage);
        }
        break;
      default:
        break;
    }
  }

 private:
  // A GTK tray sizes an embedded icon from its normal hints: without them it
  // gives the icon one pixel, and it keeps the width asked for while its
  // own height (or a vertical tray's width) sets the other side.
  void SetSizeHints(int side) {
    XSizeHints hints{};
    // Minimum and base size are both set to the same side, asking for a square of that size.
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.base_width = side;
    hints.min_height = hints.base_height = side;
    XSetWMNormalHints(display_.display(), window_, &hints);
    XFlush(display_.display());
    // Remembered so that FitTray does not send the same hints again.
    hinted_side_ = side;
  }

  // The tray set one side (its height, or a vertical tray's width): the icon
  // asks to be square at that side, so that it fills the tray's icon size
  // without being stretched. The tray sees the new hints and sizes it again.
  void FitTray() {
    // A horizontal tray fixes the height: given 32 by 22, the side is 22 and the icon asks for 22
    // by 22.
    const int side = vertical_ ? size_.cx : size_.cy;
    // The same side again, or a side outside 8 to 256 (such as the 1 pixel a tray gives before
    // hints), changes nothing. This keeps a resize and hint exchange from repeating.
    if (side == hinted_side_ || side < kMinSide || side > kMaxSide) return;
    SetSizeHints(side);
  }

  long Orientation(Window manager) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    long orientation = 0;
    // Asks for one 32-bit CARDINAL. Xlib returns format-32 data as longs, which is why the value
    // is read through a long pointer.
    if (XGetWindowProperty(display_.display(), manager, display_.GetAtom("_NET_SYSTEM_TRAY_ORIENTATION"), 0, 1,
                           False, XA_CARDINAL, &type, &format, &count, &after, &value) == Success &&
        value != nullptr && format == 32 && count == 1) {
      orientation = *reinterpret_cast<long*>(value);
    }
    // Freed whether or not the checks passed.
    if (value != nullptr) XFree(value);
    // 0 means horizontal; this is also the result when the property is missing or malformed.
    return orientation;
  }

  void Paint() {
    // The image is chosen for the window's longer side.
    const IconImage* chosen = NearestLargerImage(data_.images, std::max(size_.cx, size_.cy));
    // Nothing is drawn when no image is found or its pixel count does not equal width × height.
    if (chosen == nullptr || chosen->pixels.size() != static_cast<size_t>(chosen->width) * chosen->height) return;
    const IconImage& icon = *chosen;
    Display* dpy = display_.display();
    cairo_surface_t* target =
        cairo_xlib_surface_create(dpy, window_, DefaultVisual(dpy, display_.screen()), size_.cx, size_.cy);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon.width, icon.height);
    // Cairo requires a flush before writing to surface memory directly, and mark_dirty afterwards.
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    // Rows are addressed through the stride because cairo may pad each row.
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < icon.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
      for (int x = 0; x < icon.width; ++x) {
        const uint32_t p = icon.pixels[static_cast<size_t>(y) * icon.width + x];
        // Converts straight ARGB to cairo's premultiplied form: 0x80FF0000 has a = 128 and red 255
        // × 128 / 255 = 128, giving 0x80800000.
        const uint32_t a = p >> 24;
        row[x] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) |
                 ((p & 0xFF) * a / 255);
      }
    }
    cairo_surface_mark_dirty(image);
    cairo_t* cr = cairo_create(target);
    // The image is stretched to the window's size; a 16 by 16 image in a 22 by 22 window is scaled
    // by 1.375 on each axis.
    cairo_scale(cr, static_cast<double>(size_.cx) / icon.width, static_cast<double>(size_.cy) / icon.height);
    cairo_set_source_surface(cr, image, 0, 0);
    // Scaled up, the edge pixels are kept as they are instead of fading out.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    // Both surfaces are created and destroyed on every paint; nothing is kept between paints.
    cairo_surface_destroy(target);
  }

  X11Display& display_;
  TrayIconData data_;
  Window window_ = None;
  // The window's current size, as last reported by ConfigureNotify.
  struct { int cx = kIconSize, cy = kIconSize; } size_;
  Time last_click_ = 0;
  bool vertical_ = false;
  int hinted_side_ = kIconSize;
};

// The icons of this process and the windows to tell when a manager appears.
class TrayHost {
 public:
  // A function-local static, created on first use.
  static TrayHost& Get() {
    static TrayHost host;
    return host;
  }

  bool Add(const TrayIconData& data) {
    X11Display* display = X11Display::Get();
    if (display == nullptr) return false;
    // The owner window is watched even when no tray exists yet, so it is told when one appears.
    Watch(*display, data.window);
    const Window manager = XGetSelectionOwner(display->display(), display->GetAtom(SelectionName(*display).c_str()));
    // With no tray running, false is returned, but the window stays on the watch list.
    if (manager == None) return false;
    auto icon = std::make_unique<TrayIconWindow>(*display, data);
    // If sending the dock request fails, the unique_ptr destroys the icon window.
    if (!icon->Dock(manager)) return false;
    // Adding the same (window, id) again replaces the old icon, and its window is destroyed.
    icons_[{data.window, data.id}] = std::move(icon);
    return true;
  }

  // Erasing destroys the icon window; the result is true only if the icon existed.
  bool Remove(WindowHandle window, uintptr_t id) { return icons_.erase({window, id}) != 0; }

 private:
  void Watch(X11Display& display, WindowHandle window) {
    watchers_.insert(window);
    // Only the first call adds the root listener; later calls only add to watchers_.
    if (listener_ != 0) return;
    const Atom manager_atom = display.GetAtom("MANAGER");
    const Atom selection = display.GetAtom(SelectionName(display).c_str());
    // A new tray announces itself with a MANAGER client message on the root window whose data.l[1]
    // is the selection atom; other client messages are ignored.
    listener_ = display.AddRootListener([this, manager_atom, selection](XEvent& event) {
      if (event.type != ClientMessage || event.xclient.message_type != manager_atom ||
          static_cast<Atom>(event.xclient.data.l[1]) != selection) {
        return;
      }
      // A registered message name, so every receiver gets the same message id.
      const MessageId taskbar_created = platform::RegisterMessageName(kTaskbarCreatedName);
      for (auto it = watchers_.begin(); it != watchers_.end();) {
        // A window whose post fails is removed and is not told again.
        if (platform::PostMessage(*it, taskbar_created, 0, 0)) {
          ++it;
        } else {
          it = watchers_.erase(it);  // the window is gone
        }
      }
    });
  }

  std::map<std::pair<WindowHandle, uintptr_t>, std::unique_ptr<TrayIconWindow>> icons_;
  std::set<WindowHandle> watchers_;
  int listener_ = 0;
};

}  // namespace

// Both functions forward to the single TrayHost of the process.
bool AddTrayIcon(const TrayIconData& data) { return TrayHost::Get().Add(data); }

bool RemoveTrayIcon(WindowHandle window, uintptr_t id) { return TrayHost::Get().Remove(window, id); }

}  // namespace kit
