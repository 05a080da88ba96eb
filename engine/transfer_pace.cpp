/*
 * Judges a transfer's pace window by window, counting only the time it was free to receive.
 * Advance adds unheld time and, when a window ends, either sets the final too-slow flag or starts
 * the next window. Received adds bytes and sets met_ once they reach the quota, which is the floor
 * times the window.
 */
#include "engine/transfer_pace.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

double Seconds(SteadyClock::duration span) { return std::chrono::duration<double>(span).count(); }

}  // namespace

double TransferPace::Floor(int32_t limit_kbps, int transfers) {
  if (limit_kbps <= 0 || transfers <= 0) return kFloorBytesPerSecond;
  // For 1 kbps shared by 32 transfers: 1 * 1024 / 32 = 32 bytes a second, which is under the 64
  // floor and so replaces it.
  return std::min(kFloorBytesPerSecond, static_cast<double>(limit_kbps) * 1024.0 / transfers);
}

void TransferPace::Advance(SteadyClock::time_point now, bool held, double floor) {
  if (too_slow_) return;
  if (!held && now > last_) counted_ += now - last_;
  last_ = std::max(last_, now);
  floor_ = floor;
  if (counted_ < window_) return;
  // With a 60 s window and a floor of 64, the quota is 3840 bytes. A window that met it earlier
  // through Received skips this check.
  if (!met_ && static_cast<double>(bytes_) < Quota()) {
    too_slow_ = true;
    return;
  }
  counted_ = {};
  bytes_ = 0;
  met_ = false;
}

bool TransferPace::Received(uint64_t bytes, SteadyClock::time_point now) {
  bytes_ += bytes;
  last_bytes_at_ = now;
  if (!met_ && static_cast<double>(bytes_) >= Quota()) met_ = true;
  return met_;
}

bool TransferPace::KeptPace() const {
  return !too_slow_ && !met_ && bytes_ > 0 && static_cast<double>(bytes_) >= floor_ * Seconds(counted_);
}

std::string TransferPace::TooSlowReason() const {
  return "too slow: " + std::to_string(bytes_) + " bytes in " +
         std::to_string(static_cast<int64_t>(std::llround(Seconds(counted_)))) + " s (under " +
         std::to_string(static_cast<int64_t>(std::llround(floor_))) + " bytes a second)";
}

double TransferPace::Quota() const { return floor_ * Seconds(window_); }

}  // namespace engine
