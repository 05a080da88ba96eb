#include "engine/file_hash_worker.h"

#include <cstdio>
#include <exception>

#include "engine/host_services.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace {

constexpr size_t kReadChunk = 1 << 20;

}  // namespace

FileHashWorker::FileHashWorker(std::function<void()> wake) : wake_(std::move(wake)) {}

FileHashWorker::~FileHashWorker() { Stop(); }

void FileHashWorker::Add(size_t ticket, std::string path, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  queue_.push_back({ticket, std::move(path), size});
  if (!thread_.joinable()) thread_ = std::thread(&FileHashWorker::Run, this);
  work_.notify_one();
}

std::vector<FileHashWorker::Result> FileHashWorker::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> taken;
  taken.swap(results_);
  return taken;
}

void FileHashWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FileHashWorker::Run() {
  PrepareEngineThread();
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string digest;
    try {
      digest = Hash(request);
    } catch (const std::exception&) {
      digest.clear();  // out of memory for the buffer: reported as unreadable
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      results_.push_back({request.ticket, std::move(digest)});
    }
    wake_();
  }
}

std::string FileHashWorker::Hash(const Request& request) {
  std::FILE* file = std::fopen(request.path.c_str(), "rb");
  if (file == nullptr) return {};
  Sha256Hasher hasher;
  std::vector<char> buffer(kReadChunk);
  uint64_t total = 0;
  size_t read = 0;
  bool stopped = false;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    total += read;
    if (total > request.size) break;
    hasher.Update(buffer.data(), read);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      stopped = true;
      break;
    }
  }
  const bool whole = !stopped && std::ferror(file) == 0 && total == request.size;
  std::fclose(file);
  return whole && hasher.ok() ? hasher.FinishHex() : std::string();
}

}  // namespace engine
