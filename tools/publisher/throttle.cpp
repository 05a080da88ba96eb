#include "tools/publisher/throttle.h"

#include <algorithm>

namespace publisher {

Throttle::Clock::time_point Throttle::Reserve(size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  // Time not used while nothing was sent is not saved up for a burst.
  const Clock::time_point start = std::max(next_free_, now);
  next_free_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           static_cast<double>(bytes) / static_cast<double>(bytes_per_second_)));
  return start;
}

size_t Throttle::PieceBytes() const {
  return static_cast<size_t>(std::clamp<uint64_t>(bytes_per_second_ / 20, 1, 64 * 1024));
}

}  // namespace publisher
