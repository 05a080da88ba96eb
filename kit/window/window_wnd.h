#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/graphics/geometry.h"
#include "kit/window/window_messages.h"

namespace kit {

class CPaintManagerUI;
class NativeWindow;
struct IconImage;

// A window of the message layer with a skinned face: a subclass names its
// window class and handles its messages (HandleMessage), usually offering
// them to its paint manager first. What the window is on the screen is its
// native window (NativeWindow): with a display it also exists on the X
// server; in the headless mode it exists only in the message layer and
// paints into its paint manager's image.
//
// Positions and sizes given to Create are in 96-DPI units and scaled by the
// window's paint manager's scale (the display's scale until the manager has
// one); every other rectangle is in device pixels.
class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  // Creates the window; its procedure sees the layer's create message (where
  // the subclass binds its paint manager and loads its skin) before this
  // returns. A size of 0 takes the skin's size. Style: kStyleVisible shows
  // the window at once (activated). Null on failure.
  WindowHandle Create(WindowHandle parent, std::string_view caption, uint32_t style, uint32_t ex_style, int x = 0,
                      int y = 0, int cx = 0, int cy = 0);
  WindowHandle GetHWND() const { return handle_; }
  static CWindowWnd* FromHandle(WindowHandle handle);

  void ShowWindow(bool show = true, bool activate = true);
  bool IsVisible() const;
  void Minimize();
  void Restore();
  bool IsMinimized() const;
  // Shows, restores and raises the window and gives it the keyboard focus.
  void Activate();
  void CenterWindow();
  // Posts the close message: the window's handler runs, and the default
  // processing destroys the window.
  void Close();
  LResult SendMessage(MessageId message, WParam wparam = 0, LParam lparam = 0);
  bool PostMessage(MessageId message, WParam wparam = 0, LParam lparam = 0);

  Rect GetWindowRect() const;  // screen, device pixels
  void MoveWindow(const Rect& screen_rect);
  uint32_t GetStyle() const { return style_; }
  void SetStyle(uint32_t style) { style_ = style; }
  WindowHandle GetParent() const { return parent_; }
  void SetParent(WindowHandle parent);
  void SetCaption(std::string_view caption);
  // An empty icon removes the window's own one.
  void SetIcon(const IconImage& icon);

  // For the paint manager that draws this window (CPaintManagerUI::Init).
  void BindPaintManager(CPaintManagerUI* manager) { paint_manager_ = manager; }
  CPaintManagerUI* GetPaintManager() const { return paint_manager_; }
  // The window's side on the screen; null while the window does not exist.
  NativeWindow* GetNativeWindow() const { return native_.get(); }

 protected:
  virtual std::string_view GetWindowClassName() const = 0;
  // The default processing: system commands (minimise, restore), then the
  // layer's default procedure (close destroys the window).
  virtual LResult HandleMessage(MessageId message, WParam wparam, LParam lparam);
  // The window is gone (after the destroy messages); the object may be deleted here.
  virtual void OnFinalMessage(WindowHandle handle);
  // Popups (menus) are not managed by a window manager.
  virtual bool IsPopup() const { return false; }

 private:
  static LResult WindowProcedure(WindowHandle handle, MessageId message, WParam wparam, LParam lparam);
  Rect InitialRect(int x, int y, int cx, int cy) const;

  WindowHandle handle_ = nullptr;
  WindowHandle parent_ = nullptr;
  uint32_t style_ = 0;
  std::string caption_;
  CPaintManagerUI* paint_manager_ = nullptr;
  std::unique_ptr<NativeWindow> native_;
};

// Runs a modal message loop until `done` answers true. A quit request that
// arrives meanwhile ends the loop and is posted again for the loop outside;
// the result is then false.
bool RunModalLoop(const std::function<bool()>& done);

}  // namespace kit
