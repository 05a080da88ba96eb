/*
 * Holds start-up HTTP requests until the first frame is shown or a timer on the gate's own message
 * window fires, whichever comes first. Release is the single way out, and End silences the gate at
 * teardown.
 */
#include "app/startup_requests.h"

#include "framework/http/http_util.h"
#include "framework/log/logger.h"
#include "kit/window/display.h"

namespace app {

namespace {

const framework::Logger g_startup_log("MainLog");
constexpr platform::WParam kHoldLimitTimer = 1;

}  // namespace

StartupRequestGate::~StartupRequestGate() { End(); }

void StartupRequestGate::End() {
  holding_ = false;
  if (m_wnd != nullptr) Uninitialize();
}

void StartupRequestGate::Begin(bool windowed, uint32_t hold_limit_ms) {
  // A second Begin while holding is ignored, so the timer and the listener are set up only once.
  if (!windowed || holding_) return;
  korlan_vexa::http_util::HoldRequests();
  holding_ = true;
  hold_limit_ms_ = hold_limit_ms;
  // If the message window cannot be made there is no timer, and only the first frame can release
  // the requests.
  if (Initialize(false)) platform::SetTimer(m_wnd, kHoldLimitTimer, hold_limit_ms);
  // The watch keeps the listener from calling Release on a gate that is already gone.
  kit::CallWhenFirstFrameShown([this, watch = lifetime_.Watch()] {
    if (watch.Alive()) Release();
  });
}

void StartupRequestGate::Release() {
  if (!holding_) return;
  holding_ = false;
  if (m_wnd != nullptr) platform::KillTimer(m_wnd, kHoldLimitTimer);
  korlan_vexa::http_util::ReleaseHeldRequests();
}

platform::LResult StartupRequestGate::OnRecvWndMsg(platform::WindowHandle, platform::MessageId message,
                                                   platform::WParam wparam, platform::LParam) {
  if (message == platform::kTimerMessage && wparam == kHoldLimitTimer && holding_) {
    g_startup_log.LogT("[Main]no frame on the display after %u ms, start-up requests sent", hold_limit_ms_);
    Release();
  }
  return 0;
}

}  // namespace app
