// One engine session against a publisher, as the program runs it, measured:
//   engine_download_bench <install folder> <repository address> [--limit KB/s] [--pauses N] [--last-byte 1]
//                         [--seconds N] [--stops-inflating N]
// Prints the wall time, the process's CPU time (every thread), the peak
// resident memory, and with a limit the speed from the progress events of
// the last 20 s. With --pauses, the session is paused N times during the
// download (once every second, for half a second), and the time from the
// pause's call to the last growth of the staged bytes is printed. With
// --last-byte 1 the staged bytes are watched every millisecond (for a game
// of a few files), and the time from the last byte's arrival to the end of
// the verification (the installing phase's first event) is printed. With
// --seconds N the session is stopped after N s, and under a limit the speed
// of the last 10 s and the speeds the events showed meanwhile are printed
// (a low limit: within 1 KB/s). With --stops-inflating N, N sessions one
// after the other in the same folder (a game with a large compressed file:
// the first fetches it, each later one starts inflating at once) are each
// stopped as soon as a file being inflated has bytes, and the time the stop
// call took is printed.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/pallix_skiffet.h"
#include "platform/module_library.h"

namespace {

class Sink : public PallixSkiffet::SessionEvent {
 public:
  void OnProgress(const PallixSkiffet::SessionProgress& progress) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (progress.phase == PallixSkiffet::kPhaseDownloading) {
      if (samples_.empty()) first_download_event_ = now;
      samples_.emplace_back(now, progress.finished_bytes);
      shown_.emplace_back(now, progress.speed_kbps);
      total_bytes_ = progress.total_bytes;
    }
    if (progress.phase == PallixSkiffet::kPhaseInstalling) install_event_ = now;
  }
  void OnSessionResult(const PallixSkiffet::SessionResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    done_.notify_all();
  }
  void OnCrash(int32_t) override {}
  void OnReport(const PallixSkiffet::SessionReport&) override {}
  void OnReserved(int32_t, int32_t) override {}

  PallixSkiffet::SessionResult Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_.has_value();
  }
  bool Installing() {
    std::lock_guard<std::mutex> lock(mutex_);
    return install_event_ != std::chrono::steady_clock::time_point{} || result_.has_value();
  }
  uint64_t TotalBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_bytes_;
  }
  uint64_t Downloaded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.empty() ? 0 : samples_.back().second;
  }
  // Bytes a second over the last `span` of downloading progress.
  // The lowest and highest speed (KB/s) the events showed over the last `span`.
  std::pair<int32_t, int32_t> ShownSpeeds(std::chrono::seconds span) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::pair<int32_t, int32_t> range{INT32_MAX, INT32_MIN};
    for (const auto& [at, speed] : shown_) {
      if (shown_.back().first - at > span) continue;
      range.first = std::min(range.first, speed);
      range.second = std::max(range.second, speed);
    }
    return range;
  }
  double RecentRate(std::chrono::seconds span) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (samples_.size() < 2) return 0;
    const auto& last = samples_.back();
    auto first = samples_.front();
    for (const auto& sample : samples_) {
      if (last.first - sample.first <= span) {
        first = sample;
        break;
      }
    }
    const double seconds = std::chrono::duration<double>(last.first - first.first).count();
    return seconds > 0 ? (last.second - first.second) / seconds : 0;
  }

 std::chrono::steady_clock::time_point first_download_event_{};
  std::chrono::steady_clock::time_point install_event_{};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<PallixSkiffet::SessionResult> result_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, uint64_t>> samples_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> shown_;
  uint64_t total_bytes_ = 0;
};

void CopyText(char16_t* field, size_t capacity, const char* text) {
  for (size_t i = 0; text[i] != 0 && i + 1 < capacity; ++i) field[i] = static_cast<unsigned char>(text[i]);
}

double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

// The peak resident memory of this program since its exec. (getrusage's
// figure also holds the process it was forked from, a Python bench's.)
double PeakResidentMegabytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kilobytes / 1024.0;
}

// The bytes in the engine's staging folder (partial and verified files; the
// records beside them left out).
uint64_t StagedBytes(const std::string& install_folder) {
  uint64_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(install_folder + "/.skiffet-staging", error)) {
    if (entry.path().extension() != ".part") continue;
    struct stat status {};
    if (stat(entry.path().c_str(), &status) == 0) total += static_cast<uint64_t>(status.st_size);
  }
  return total;
}

// Pauses the session `count` times, once a second, each for half a second,
// and returns for each pause the milliseconds from its call to the last
// growth of the staged bytes.
std::vector<double> MeasurePauses(PallixSkiffet::Engine& engine, int32_t id, Sink& sink, const std::string& folder,
                                  int count) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> delays;
  while (sink.Downloaded() == 0 && !sink.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < count && !sink.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint64_t last = StagedBytes(folder);
    const Clock::time_point paused = Clock::now();
    engine.PauseSession(id);
    Clock::time_point last_growth = paused;
    while (Clock::now() - paused < std::chrono::milliseconds(500)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const uint64_t now = StagedBytes(folder);
      if (now != last) last_growth = Clock::now();
      last = now;
    }
    engine.ResumeSession(id);
    if (sink.Done()) break;  // the last bytes may have been the end of the game
    delays.push_back(std::chrono::duration<double, std::milli>(last_growth - paused).count());
  }
  return delays;
}

// Watches the staged bytes every millisecond until the installing phase
// begins: the time the last byte arrived, or none. The folder is listed
// until the staging files are there, then only they are looked at (one
// system call a millisecond for a game of one file).
std::optional<std::chrono::steady_clock::time_point> WatchLastByte(Sink& sink, const std::string& folder) {
  std::optional<std::chrono::steady_clock::time_point> last_byte;
  std::optional<std::chrono::steady_clock::time_point> last_short;  // the last look that saw fewer bytes
  std::vector<std::string> files;
  while (!sink.Installing()) {
    const uint64_t total = sink.TotalBytes();
    std::error_code error;
    if (files.empty()) {
      for (const auto& entry : std::filesystem::directory_iterator(folder + "/.skiffet-staging", error)) {
        if (entry.path().extension() == ".part") files.push_back(entry.path().string());
      }
    }
    uint64_t staged = 0;
    for (const std::string& file : files) {
      struct stat status {};
      if (stat(file.c_str(), &status) == 0) staged += static_cast<uint64_t>(status.st_size);
    }
    if (!last_byte && total > 0 && staged >= total) last_byte = std::chrono::steady_clock::now();
    if (!last_byte) last_short = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Verified before a look saw the last byte: it came after the last look
  // that saw fewer, which bounds the time from it.
  return last_byte ? last_byte : last_short;
}

// The path of a file being inflated below `folder` that already has bytes,
// or nothing.
std::optional<std::string> InflatingFile(const std::string& folder) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    if (path.size() < 16 || path.compare(path.size() - 16, 16, ".skiffet-inflate") != 0) continue;
    std::error_code size_error;
    const uintmax_t size = std::filesystem::file_size(it->path(), size_error);
    if (!size_error && size > 0) return path;
  }
  return std::nullopt;
}

// Runs `rounds` sessions in turn, each stopped once a file is being inflated
// (looked for every millisecond); the milliseconds each stop call took. A
// session that ends before inflating anything ends the rounds.
std::vector<double> MeasureStopsWhileInflating(PallixSkiffet::Engine& engine,
                                               const PallixSkiffet::SessionParams& params, const std::string& folder,
                                               int rounds) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> stops;
  for (int i = 0; i < rounds; ++i) {
    Sink sink;
    const int32_t id = engine.CreateSession(&params);
    if (id <= 0) break;
    engine.SetSessionEvent(id, &sink);
    engine.StartSession(id);
    while (!sink.Done() && !InflatingFile(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (sink.Done()) {
      const PallixSkiffet::SessionResult result = sink.Wait();
      engine.DestroySession(id);
      std::printf("round %d: the session ended before a file was inflated (result %d step %d code %d)\n", i + 1,
                  result.result, result.step, result.error_code);
      break;
    }
    const Clock::time_point asked = Clock::now();
    engine.StopSession(id);
    stops.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    engine.DestroySession(id);
  }
  return stops;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: engine_download_bench <install folder> <repository address> [--limit KB/s] [--pauses N] "
                 "[--last-byte 1] [--seconds N] [--stops-inflating N]\n");
    return 2;
  }
  int32_t limit = 0;
  int pauses = 0;
  int stop_after = 0;
  int stops_inflating = 0;
  bool last_byte = false;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    if (option == "--limit") limit = value;
    if (option == "--pauses") pauses = value;
    if (option == "--last-byte") last_byte = value != 0;
    if (option == "--seconds") stop_after = value;
    if (option == "--stops-inflating") stops_inflating = value;
  }
  const platform::ModuleLoad load = platform::LoadModule(ORBWELD_ENGINE_MODULE);
  auto create = reinterpret_cast<PallixSkiffet::CreateFunction>(
      platform::FindModuleSymbol(load.handle, PallixSkiffet::kCreateExportName));
  auto release = reinterpret_cast<PallixSkiffet::ReleaseFunction>(
      platform::FindModuleSymbol(load.handle, PallixSkiffet::kReleaseExportName));
  if (create == nullptr || release == nullptr) {
    std::fprintf(stderr, "module not loaded: %s\n", load.error.c_str());
    return 1;
  }
  PallixSkiffet::Engine* engine = nullptr;
  create(&engine);
  auto params = std::make_unique<PallixSkiffet::SessionParams>();
  std::memset(params.get(), 0, sizeof(*params));
  params->game_id = 55555;
  params->branch_id = 1;
  CopyText(params->download_dir, 512, argv[1]);
  std::snprintf(params->repo_uri, sizeof(params->repo_uri), "%s", argv[2]);

  if (stops_inflating > 0) {
    const std::vector<double> stops = MeasureStopsWhileInflating(*engine, *params, argv[1], stops_inflating);
    release(&engine);
    if (stops.empty()) {
      std::printf("stop while inflating: no session reached the inflating\n");
      return 1;
    }
    const auto [lowest, highest] = std::minmax_element(stops.begin(), stops.end());
    std::printf("stop while inflating: the call returned after %.1f to %.1f ms (%zu stops; goal <= 50 ms: %s)\n",
                *lowest, *highest, stops.size(), *highest <= 50.0 ? "met" : "MISSED");
    return 0;
  }

  Sink sink;
  const auto start = std::chrono::steady_clock::now();
  const int32_t id = engine->CreateSession(params.get());
  if (id <= 0) {
    // No session: no result would ever come to wait for.
    std::fprintf(stderr, "the engine refused the session (is the install folder an absolute path?): %s\n", argv[1]);
    release(&engine);
    return 1;
  }
  engine->SetSessionEvent(id, &sink);
  engine->StartSession(id);
  engine->SetSpeedLimit(id, limit);
  const std::vector<double> pause_delays = MeasurePauses(*engine, id, sink, argv[1], pauses);
  const auto last_byte_at = last_byte ? WatchLastByte(sink, argv[1]) : std::nullopt;
  if (stop_after > 0) {
    while (!sink.Done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(stop_after)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!sink.Done()) engine->StopSession(id);
  }
  const PallixSkiffet::SessionResult result =
      stop_after > 0 && !sink.Done() ? PallixSkiffet::SessionResult{} : sink.Wait();
  const auto end = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(end - start).count();
  const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
  engine->DestroySession(id);
  release(&engine);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("result %d step %d code %d\n", result.result, result.step, result.error_code);
  std::printf("wall %.3f s, cpu %.3f s (user %.3f, system %.3f), peak resident %.1f MB\n", wall,
              Seconds(usage.ru_utime) + Seconds(usage.ru_stime), Seconds(usage.ru_utime), Seconds(usage.ru_stime),
              PeakResidentMegabytes());
  if (sink.install_event_ != std::chrono::steady_clock::time_point{}) {
    std::printf("repository %.3f s, download %.3f s, installation %.3f s\n", seconds(sink.first_download_event_ - start),
                seconds(sink.install_event_ - sink.first_download_event_), seconds(end - sink.install_event_));
  }
  if (last_byte_at) {
    // Taken as a duration first: g++ 12 takes the optional's time point for
    // one that may be uninitialised when it is subtracted in place.
    const auto after_last_byte = sink.install_event_ - last_byte_at.value_or(sink.install_event_);
    std::printf("verification ended %.1f ms after the last byte (goal <= 50 ms: %s)\n",
                std::chrono::duration<double, std::milli>(after_last_byte).count(),
                after_last_byte <= std::chrono::milliseconds(50) ? "met" : "MISSED");
  } else if (last_byte) {
    std::printf("verification end: the last byte was not seen\n");
  }
  if (limit > 0 && stop_after > 0) {
    const double rate = sink.RecentRate(std::chrono::seconds(10)) / 1024.0;
    const auto [lowest, highest] = sink.ShownSpeeds(std::chrono::seconds(10));
    const bool met = std::abs(rate - limit) <= 1.0 && lowest >= limit - 1 && highest <= limit + 1;
    std::printf(
        "speed over the last 10 s: %.2f KB/s for a limit of %d KB/s, shown %d to %d KB/s "
        "(goal within 1 KB/s: %s)\n",
        rate, limit, lowest, highest, met ? "met" : "MISSED");
  } else if (limit > 0) {
    const double rate = sink.RecentRate(std::chrono::seconds(20)) / 1024.0;
    const double off = 100.0 * (rate - limit) / limit;
    std::printf("speed over the last 20 s: %.0f KB/s for a limit of %d KB/s, %+.2f %% (goal within 3 %%: %s)\n",
                rate, limit, off, std::abs(off) <= 3.0 ? "met" : "MISSED");
  }
  if (!pause_delays.empty()) {
    std::printf("pause: staged bytes stopped growing");
    for (double delay : pause_delays) std::printf(" %.1f", delay);
    const double worst = *std::max_element(pause_delays.begin(), pause_delays.end());
    std::printf(" ms after the pause was called (max %.1f ms, goal <= 200: %s)\n", worst, worst <= 200 ? "met" : "MISSED");
  }
  return result.result == 0 || stop_after > 0 ? 0 : 1;
}
