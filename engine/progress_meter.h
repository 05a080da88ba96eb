#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "engine/session_control.h"

// The figures of the progress events: at most ten a second, the speed
// averaged over the last few seconds, the seconds left at that speed.
namespace engine {

struct ProgressFigures {
  double percent = 0;
  uint64_t finished_bytes = 0;
  uint64_t total_bytes = 0;
  int32_t speed_kbps = 0;
  int32_t seconds_left = 0;
};

class ProgressMeter {
 public:
  static constexpr std::chrono::milliseconds kMinInterval{100};
  // The speed is averaged over at least this long; with no byte in it, it is 0.
  static constexpr std::chrono::seconds kSpeedWindow{3};
  // A slow download (a low speed limit) moves its bytes in pieces a good
  // part of a second apart: the window then reaches back until it holds at
  // least kSteadyBytes, at most this long, so that a steady speed shows as
  // one figure (the event carries whole KB/s).
  static constexpr std::chrono::seconds kLongestWindow{10};
  static constexpr uint64_t kSteadyBytes = 160 * 1024;

  // Whether an event is due at `now`.
  bool Due(SteadyClock::time_point now) const;
  // Records the bytes finished at `now` and gives the event's figures.
  ProgressFigures Sample(SteadyClock::time_point now, uint64_t finished, uint64_t total);

 private:
  std::deque<std::pair<SteadyClock::time_point, uint64_t>> samples_;
  SteadyClock::time_point last_event_{};
  bool any_event_ = false;
};

}  // namespace engine
