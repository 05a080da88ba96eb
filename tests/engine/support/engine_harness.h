#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/pallix_skiffet.h"
#include "platform/module_library.h"

// Records what the engine tells the program, for the tests to wait on.
class RecordingSink : public PallixSkiffet::SessionEvent {
 public:
  struct Progress {
    std::chrono::steady_clock::time_point at;
    PallixSkiffet::SessionProgress record;
  };

  void OnProgress(const PallixSkiffet::SessionProgress& progress) override;
  void OnSessionResult(const PallixSkiffet::SessionResult& result) override;
  void OnCrash(int32_t session_id) override;
  void OnReport(const PallixSkiffet::SessionReport& report) override;
  void OnReserved(int32_t, int32_t) override {}

  // The result, waiting for it up to `timeout`; nothing when none came.
  std::optional<PallixSkiffet::SessionResult> WaitForResult(std::chrono::milliseconds timeout);
  // Waits until a downloading progress shows at least `bytes` finished.
  bool WaitForFinished(uint64_t bytes, std::chrono::milliseconds timeout);
  std::vector<Progress> progress() const;
  int calls() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Progress> progress_;
  std::optional<PallixSkiffet::SessionResult> result_;
  int calls_ = 0;
};

// The built engine module, loaded as the program loads it.
class LoadedEngine {
 public:
  LoadedEngine();
  ~LoadedEngine();
  bool ok() const { return engine_ != nullptr; }
  PallixSkiffet::Engine* operator->() const { return engine_; }
  PallixSkiffet::Engine* get() const { return engine_; }

 private:
  platform::ModuleHandle module_ = nullptr;
  PallixSkiffet::ReleaseFunction release_ = nullptr;
  PallixSkiffet::Engine* engine_ = nullptr;
};

// A zeroed parameter block with the program's defaults and the given folder,
// repository address and script.
std::unique_ptr<PallixSkiffet::SessionParams> MakeParams(const std::string& download_dir, const std::string& repo_uri,
                                                         const std::string& install_script = "");

void CopyUtf16(char16_t* field, size_t capacity, const std::string& ascii);

// `size` bytes that differ from file to file (`seed`) and from place to
// place, so that a piece written at the wrong offset or to the wrong file
// shows in its hash.
std::string PatternBytes(size_t size, unsigned seed);
