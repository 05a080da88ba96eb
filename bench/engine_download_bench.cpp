// One engine session against a publisher, as the program runs it, measured:
//   engine_download_bench <install folder> <repository address> [speed limit KB/s]
// Prints the wall time, the process's CPU time (every thread), the peak
// resident memory, and the speed from the progress events of the last 20 s.
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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
  // Bytes a second over the last `span` of downloading progress.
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
};

void CopyText(char16_t* field, size_t capacity, const char* text) {
  for (size_t i = 0; text[i] != 0 && i + 1 < capacity; ++i) field[i] = static_cast<unsigned char>(text[i]);
}

double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_download_bench <install folder> <repository address> [KB/s]\n");
    return 2;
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
  const int32_t limit = argc > 3 ? std::atoi(argv[3]) : 0;  // banned-call-ok: a benchmark's own argument

  Sink sink;
  const auto start = std::chrono::steady_clock::now();
  const int32_t id = engine->CreateSession(params.get());
  engine->SetSessionEvent(id, &sink);
  engine->StartSession(id);
  engine->SetSpeedLimit(id, limit);
  const PallixSkiffet::SessionResult result = sink.Wait();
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
              usage.ru_maxrss / 1024.0);
  if (sink.install_event_ != std::chrono::steady_clock::time_point{}) {
    std::printf("repository %.3f s, download %.3f s, installation %.3f s\n", seconds(sink.first_download_event_ - start),
                seconds(sink.install_event_ - sink.first_download_event_), seconds(end - sink.install_event_));
  }
  if (limit > 0) {
    const double rate = sink.RecentRate(std::chrono::seconds(20)) / 1024.0;
    std::printf("speed over the last 20 s: %.0f KB/s for a limit of %d KB/s (%+.2f %%)\n", rate, limit,
                100.0 * (rate - limit) / limit);
  }
  return result.result == 0 ? 0 : 1;
}
