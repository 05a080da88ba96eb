#pragma once

#include <cstdint>

#include "framework/threading/lifetime_token.h"
#include "framework/window/orrin_wnd_msg_processor.h"

namespace app {

// How long start-up requests wait at most for the window's first frame: a
// window that is never shown (its desktop is not the visible one) must not
// hold the repository request, and with it the download, for ever.
inline constexpr uint32_t kStartupRequestHoldLimitMs = 2000;

// The requests of the start-up (repository information, the reports, the
// short-link lookups) go to the HTTP worker only once the main window's first
// frame is on the display: their transfers, and the loading of the transfer
// library the first one needs, then take nothing from the start-up of the
// window. A silent run sends them at once, and so does a run that finds no
// display (its owner releases them when it learns that).
// Each request still gets its id when it is made, so whoever waits for one
// (the download stage for the repository request) waits across the hold.
// Lives on the UI thread, from before the manager's initialisation to the
// end of the message loop.
class StartupRequestGate : public framework::OrrinWndMsgProcessor {
 public:
  StartupRequestGate() = default;
  ~StartupRequestGate();
  StartupRequestGate(const StartupRequestGate&) = delete;
  StartupRequestGate& operator=(const StartupRequestGate&) = delete;

  // Holds the requests made from now on when `windowed` (a run meant to show
  // its window); otherwise nothing.
  void Begin(bool windowed, uint32_t hold_limit_ms = kStartupRequestHoldLimitMs);
  // Hands the held requests to the worker (once; later calls do nothing).
  // Requests still held when the gate goes are not sent: the run is over.
  void Release();
  bool holding() const { return holding_; }
  // After the message loop: the gate's window goes; nothing is sent any more.
  void End();

  platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message, platform::WParam wparam,
                                 platform::LParam lparam) override;

 private:
  bool holding_ = false;
  uint32_t hold_limit_ms_ = 0;
  framework::LifetimeToken lifetime_;  // last member: the first-frame listener checks it
};

}  // namespace app
