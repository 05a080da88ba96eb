#include "engine/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

bool ProgressMeter::Due(SteadyClock::time_point now) const { return !any_event_ || now - last_event_ >= kMinInterval; }

ProgressFigures ProgressMeter::Sample(SteadyClock::time_point now, uint64_t finished, uint64_t total) {
  any_event_ = true;
  last_event_ = now;
  // A sample older than the longest window is kept as long as the next one
  // is too, so that the window always spans its full length once it can.
  while (samples_.size() >= 2 && now - samples_[1].first >= kLongestWindow) samples_.pop_front();
  if (!samples_.empty() && finished < samples_.back().second) samples_.clear();  // a file started over
  samples_.emplace_back(now, finished);

  ProgressFigures figures;
  figures.finished_bytes = finished;
  figures.total_bytes = total;
  figures.percent = total == 0 ? 100.0 : std::min(100.0, 100.0 * static_cast<double>(finished) / total);
  // The newest sample at least kSpeedWindow old (or the oldest there is);
  // further back while it holds less than kSteadyBytes, unless nothing at
  // all came within it.
  size_t start = 0;
  for (size_t i = samples_.size(); i-- > 0;) {
    if (now - samples_[i].first >= kSpeedWindow) {
      start = i;
      break;
    }
  }
  if (finished > samples_[start].second) {
    while (start > 0 && finished - samples_[start].second < kSteadyBytes) --start;
  }
  const auto& [oldest_time, oldest_bytes] = samples_[start];
  const double seconds = std::chrono::duration<double>(now - oldest_time).count();
  if (seconds > 0) {
    const double bytes_per_second = static_cast<double>(finished - oldest_bytes) / seconds;
    figures.speed_kbps = static_cast<int32_t>(std::min(std::round(bytes_per_second / 1024.0), 2.0e9));
    if (bytes_per_second >= 1.0 && total > finished) {
      const double left = std::ceil(static_cast<double>(total - finished) / bytes_per_second);
      figures.seconds_left = static_cast<int32_t>(std::min(left, 2.0e9));
    }
  }
  return figures;
}

}  // namespace engine
