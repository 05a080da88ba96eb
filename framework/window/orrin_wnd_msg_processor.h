#pragma once

#include <string>

#include "platform/message_queue.h"

namespace framework {

// Gives an object a hidden window of its own whose messages reach the
// object's OnRecvWndMsg, so it can receive timers and messages posted to it
// from any thread. Call Initialize once on the UI thread and Uninitialize
// before the object goes away; OnRecvWndMsg then runs on that thread only.
//
// Two ways of making the window: a window class registered for the object
// (the usual one), or a window of the built-in "static" class whose
// procedure is replaced.
class OrrinWndMsgProcessor {
 public:
  OrrinWndMsgProcessor();
  OrrinWndMsgProcessor(const OrrinWndMsgProcessor&) = delete;
  OrrinWndMsgProcessor& operator=(const OrrinWndMsgProcessor&) = delete;

  // Every message of the window, before the default procedure handles it
  // too; the result is not used.
  virtual platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message,
                                         platform::WParam wparam, platform::LParam lparam) = 0;

  // use_static: the "static" way. True when a window resulted.
  bool Initialize(bool use_static);
  platform::WindowHandle CreateWnd();
  platform::WindowHandle CreateStaticWnd();
  // Detaches the object and destroys the window; false (window kept) when the
  // window could not be destroyed.
  bool Uninitialize();

  static platform::LResult WndProc(platform::WindowHandle window, platform::MessageId message,
                                   platform::WParam wparam, platform::LParam lparam);

 protected:
  // Not virtual: owners destroy the concrete object, never through this base.
  ~OrrinWndMsgProcessor();

  std::string m_class_name;
  platform::WindowHandle m_wnd = nullptr;
  bool m_class_registered = false;

 private:
  void MakeClassName();
  void DetachFromWindow();
};

}  // namespace framework
