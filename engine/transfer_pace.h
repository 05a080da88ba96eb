#pragma once

#include <cstdint>
#include <string>

#include "engine/session_control.h"

// The least pace a transfer keeps, or it fails as too slow: on average at
// least the floor's bytes a second over each low-speed window of the time it
// was free to receive. Time it is held (for the speed limit, a pause or a
// full pool) does not count, so a low limit or a long pause never fails it.
//
// Its bytes count (as the server's answer and as the file's progress) only
// once the window holds its quota (the floor's bytes for the whole window),
// or, when the transfer ends otherwise than as too slow, if they kept the
// floor's pace so far: a server that drips bytes is never taken for one at
// work, and its drip neither renews its patience nor the file's attempts.
namespace engine {

class TransferPace {
 public:
  static constexpr double kFloorBytesPerSecond = 64;

  TransferPace() = default;
  // For a transfer that starts at `now`.
  TransferPace(SteadyClock::duration window, SteadyClock::time_point now) : window_(window), last_(now) {}

  // The floor of each of `transfers` running under a speed limit of
  // `limit_kbps` (0: none): the limit's share when that is lower.
  static double Floor(int32_t limit_kbps, int transfers);

  // The time since the last call counts unless the transfer was `held`;
  // `floor` is the pace (bytes a second) asked for now. A window that has
  // passed short of its quota makes the transfer too slow; one that met it
  // makes way for the next.
  void Advance(SteadyClock::time_point now, bool held, double floor);
  // `bytes` came in at `now`. True when the window has met its quota (with
  // them): the bytes count.
  bool Received(uint64_t bytes, SteadyClock::time_point now);
  bool TooSlow() const { return too_slow_; }
  // For a transfer that ends: whether the window's bytes, not counted yet,
  // kept the floor's pace so far, and so count after all.
  bool KeptPace() const;
  // When the latest bytes came.
  SteadyClock::time_point last_bytes_at() const { return last_bytes_at_; }
  // "too slow: 20 bytes in 60 s (under 64 bytes a second)", for the log.
  std::string TooSlowReason() const;

 private:
  double Quota() const;

  SteadyClock::duration window_{};
  SteadyClock::time_point last_{};
  SteadyClock::duration counted_{};  // of the window
  uint64_t bytes_ = 0;               // of the window
  SteadyClock::time_point last_bytes_at_{};
  double floor_ = kFloorBytesPerSecond;
  bool met_ = false;
  bool too_slow_ = false;
};

}  // namespace engine
