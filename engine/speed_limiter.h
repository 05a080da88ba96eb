#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/session_control.h"

// One speed limit for all transfers of a session: a token bucket filled at
// the limit's rate. A transfer may take bytes while the bucket is not empty
// (it may run into debt by one write), so that over time the session moves
// the limit's bytes per second and no more.
namespace engine {

class SpeedLimiter {
 public:
  // KB/s (1 KB = 1024 bytes); 0 means no limit. May change at any time.
  void SetLimit(int32_t limit_kbps, SteadyClock::time_point now);
  // Adds the tokens earned since the last call.
  void Refill(SteadyClock::time_point now);
  // Whether a transfer may deliver bytes now.
  bool MayTake() const { return limit_bytes_per_second_ == 0 || tokens_ > 0; }
  void Take(size_t bytes);
  // Whether transfers held for the limit may go on: the bucket holds a few
  // milliseconds' worth again, so that they are not resumed for every byte.
  bool MayRelease() const {
    return limit_bytes_per_second_ == 0 || tokens_ >= limit_bytes_per_second_ * kReleaseSeconds;
  }
  // How long until MayRelease turns true (0 when it is true).
  SteadyClock::duration TimeUntilAvailable() const;

 private:
  static constexpr double kReleaseSeconds = 0.02;

  double limit_bytes_per_second_ = 0;
  double tokens_ = 0;
  SteadyClock::time_point last_refill_{};
};

}  // namespace engine
