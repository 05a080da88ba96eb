#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A rate shared by every transfer that it slows: each piece of bytes gets the
// next free slot of time, so the sum over all transfers keeps to the rate.
namespace publisher {

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Throttle(uint64_t bytes_per_second) : bytes_per_second_(bytes_per_second) {}

  uint64_t bytes_per_second() const { return bytes_per_second_; }
  // The moment at which `bytes` may be sent.
  Clock::time_point Reserve(size_t bytes);
  // A piece size that keeps the rate smooth (about 20 pieces a second).
  size_t PieceBytes() const;

 private:
  const uint64_t bytes_per_second_;
  std::mutex mutex_;
  Clock::time_point next_free_{};
};

}  // namespace publisher
