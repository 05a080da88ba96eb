/*
 * Provides helpers for tests that drive the built engine module. RecordingSink takes the engine's
 * callbacks on the engine's threads. It stores progress and the result under one mutex and wakes
 * waiters on a condition variable, so a test thread can block until the state it needs arrives.
 * LoadedEngine loads the module, creates an engine through its exported factory, and releases both
 * in reverse order. MakeParams and PatternBytes build inputs that tests can repeat exactly.
 */
#include "engine/support/engine_harness.h"

#include <cstring>

void RecordingSink::OnProgress(const PallixSkiffet::SessionProgress& progress) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each progress is stamped on arrival, so tests can check the time between reports.
  progress_.push_back({std::chrono::steady_clock::now(), progress});
  ++calls_;
  changed_.notify_all();
}

void RecordingSink::OnSessionResult(const PallixSkiffet::SessionResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = result;
  ++calls_;
  changed_.notify_all();
}

// Crashes and reports are only counted and wake no one, so a waiter sees them only when a later
// progress or result wakes it.
void RecordingSink::OnCrash(int32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
}

void RecordingSink::OnReport(const PallixSkiffet::SessionReport&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
}

std::optional<PallixSkiffet::SessionResult> RecordingSink::WaitForResult(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return result_.has_value(); });
  return result_;
}

// Returns true only when a downloading progress reached `bytes` before any result came. A result,
// or running out of time, gives false.
bool RecordingSink::WaitForFinished(uint64_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return result_.has_value() ||
           (!progress_.empty() && progress_.back().record.phase == PallixSkiffet::kPhaseDownloading &&
            progress_.back().record.finished_bytes >= bytes);
  }) && !result_.has_value();
}

// Returns a copy made under the lock, so the caller can read it while callbacks keep arriving.
std::vector<RecordingSink::Progress> RecordingSink::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

int RecordingSink::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

LoadedEngine::LoadedEngine() {
  const platform::ModuleLoad load = platform::LoadModule(ORBWELD_ENGINE_MODULE);
  module_ = load.handle;
  auto create = reinterpret_cast<PallixSkiffet::CreateFunction>(
      platform::FindModuleSymbol(module_, PallixSkiffet::kCreateExportName));
  release_ = reinterpret_cast<PallixSkiffet::ReleaseFunction>(
      platform::FindModuleSymbol(module_, PallixSkiffet::kReleaseExportName));
  // If either export is missing, engine_ stays null and ok() is false. The destructor still frees
  // the module.
  if (create == nullptr || release_ == nullptr) return;
  create(&engine_);
}

LoadedEngine::~LoadedEngine() {
  // The engine is released only if it was created, and before its module is freed, since its code
  // lives in the module.
  if (engine_ != nullptr) release_(&engine_);
  platform::FreeModule(module_);
}

void CopyUtf16(char16_t* field, size_t capacity, const std::string& ascii) {
  // Each byte is widened through unsigned char, so bytes above 127 do not turn negative. The last
  // slot is never written and keeps the zero that MakeParams put there.
  for (size_t i = 0; i < ascii.size() && i + 1 < capacity; ++i) field[i] = static_cast<unsigned char>(ascii[i]);
}

std::unique_ptr<PallixSkiffet::SessionParams> MakeParams(const std::string& download_dir, const std::string& repo_uri,
                                                         const std::string& install_script) {
  auto params = std::make_unique<PallixSkiffet::SessionParams>();
  // Zeroing first leaves every field not set below at zero and ends each copied string with a
  // zero.
  std::memset(params.get(), 0, sizeof(*params));
  params->channel_id = 2000;
  params->game_id = 55555;
  params->branch_id = 1;
  params->skein_game = 0;
  params->reserved_465984 = -1;
  params->reserved_465988 = -1;
  CopyUtf16(params->download_dir, 512, download_dir);
  CopyUtf16(params->game_dir, 512, download_dir);
  CopyUtf16(params->launcher_dir, 512, download_dir + "/launcher");
  // At most 511 bytes are copied, and whatever follows stays zero from the memset.
  std::memcpy(params->repo_uri, repo_uri.data(), std::min<size_t>(repo_uri.size(), 511));
  std::memcpy(params->install_script, install_script.data(), std::min<size_t>(install_script.size(), 65535));
  const std::string options = R"({"need_launcher":1,"httpdns_strategy":2})";
  std::memcpy(params->session_options, options.data(), options.size());
  return params;
}

std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The seed changes the starting state, so each seed gives its own sequence. For seed 0 the state
  // starts at 1.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte of each step is used. For seed 0 the first state becomes 1015568748, so the
    // first byte is 60.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}
