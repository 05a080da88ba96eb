#pragma once

// What the runner's tests share: this thread's message loop, bounded, and a
// record of one completion.

#include <chrono>
#include <functional>
#include <thread>

#include "framework/http/http_res.h"
#include "framework/http/http_worker.h"
#include "platform/message_queue.h"
#include "platform/process_ids.h"

namespace http_test {

inline constexpr uint32_t kPumpLimitMs = 20000;

// Retrieves this thread's messages (which runs the delivery hook) until
// `done` holds or the time limit passes; false on the time limit.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPumpLimitMs);
  platform::Message message;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    if (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
      platform::DispatchMessage(message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// Runs this thread's loop until all work posted before it has been seen.
inline void PumpPostedWork() {
  constexpr platform::MessageId kMarker = platform::kUserMessage + 77;
  bool seen = false;
  int hook = platform::AddGetMessageHook([&](platform::Message& message, bool removed) {
    if (removed && message.message == kMarker) seen = true;
  });
  platform::PostThreadMessage(platform::CurrentThreadId(), kMarker, 0, 0);
  PumpUntil([&] { return seen; });
  platform::RemoveGetMessageHook(hook);
}

struct Completion {
  bool called = false;
  korlan_vexa::http_util::http_res res;
  int thread_id = 0;
};

inline korlan_vexa::http_util::http_callback Record(Completion& completion) {
  return [&completion](const korlan_vexa::http_util::http_res& res) {
    completion.called = true;
    completion.res = res;
    completion.thread_id = platform::CurrentThreadId();
  };
}

// Bounds short enough to test, long enough for a loaded machine.
inline korlan_vexa::http_worker_options QuickOptions() {
  korlan_vexa::http_worker_options options;
  options.limits.connect_timeout_ms = 5000;
  options.limits.low_speed_seconds = 1;
  return options;
}

}  // namespace http_test
