/*
 * Spends and refills a token bucket: Refill adds the bytes earned since the last call, capped at a
 * tenth of a second's worth, and Take subtracts what a transfer delivered, which may leave the
 * bucket in debt. The caller refills with the current time before asking MayTake, MayRelease or
 * TimeUntilAvailable.
 */
#include "engine/speed_limiter.h"

#include <algorithm>

namespace engine {
namespace {

// The bucket holds at most this much of a second's bytes, so that a quiet
// moment does not let a burst through later.
constexpr double kBurstSeconds = 0.1;

}  // namespace

// Refilling first credits the time elapsed at the old rate. At 100 KB/s the bucket is then capped
// at 102400 × 0.1 = 10240 bytes.
void SpeedLimiter::SetLimit(int32_t limit_kbps, SteadyClock::time_point now) {
  Refill(now);
  const double limit = limit_kbps > 0 ? static_cast<double>(limit_kbps) * 1024.0 : 0.0;
  if (limit == limit_bytes_per_second_) return;
  limit_bytes_per_second_ = limit;
  tokens_ = std::min(tokens_, limit * kBurstSeconds);
  last_refill_ = now;
}

void SpeedLimiter::Refill(SteadyClock::time_point now) {
  // With no limit, or on the first call, only the time is recorded, so no tokens are earned for
  // the time before it.
  if (limit_bytes_per_second_ == 0 || last_refill_ == SteadyClock::time_point{}) {
    last_refill_ = now;
    return;
  }
  if (now <= last_refill_) return;
  const double seconds = std::chrono::duration<double>(now - last_refill_).count();
  tokens_ = std::min(tokens_ + seconds * limit_bytes_per_second_, limit_bytes_per_second_ * kBurstSeconds);
  last_refill_ = now;
}

void SpeedLimiter::Take(size_t bytes) {
  if (limit_bytes_per_second_ != 0) tokens_ -= static_cast<double>(bytes);
}

SteadyClock::duration SpeedLimiter::TimeUntilAvailable() const {
  if (MayRelease()) return SteadyClock::duration::zero();
  // At 102400 bytes/s, release needs 2048 tokens; with -1000 this gives (2048 + 1000) / 102400 ≈
  // 0.03 s.
  const double seconds = (limit_bytes_per_second_ * kReleaseSeconds - tokens_) / limit_bytes_per_second_;
  return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace engine
