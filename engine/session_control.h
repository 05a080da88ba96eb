#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// What the program's calls change while a session's thread runs; the thread
// looks at it at least every kControlInterval.
namespace engine {

using SteadyClock = std::chrono::steady_clock;

// Pause, resume and stop act within this much (the program asks for 200 ms).
inline constexpr std::chrono::milliseconds kControlInterval{50};

struct SessionControl {
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  std::atomic<int32_t> speed_limit_kbps{0};  // 0: no limit
};

}  // namespace engine
