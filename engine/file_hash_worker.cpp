#include "engine/file_hash_worker.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/host_services.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace {

constexpr size_t kReadChunk = 1 << 20;
// Received bytes wait this much at most for the thread to be woken.
constexpr size_t kAnnounceBytes = 512 * 1024;

}  // namespace

FileHashWorker::FileHashWorker(std::function<void()> wake) : wake_(std::move(wake)) {}

FileHashWorker::~FileHashWorker() { Stop(); }

void FileHashWorker::Push(Request request) {
  // Under the caller's lock. Waking the thread costs the filling thread a
  // system call: pieces are announced in bunches, the end of a file and a
  // part to read back at once.
  const bool announce = request.kind == Kind::kFinish || (request.kind == Kind::kBegin && request.size > 0) ||
                        (request.kind == Kind::kData && (unannounced_bytes_ += request.size) >= kAnnounceBytes);
  queue_.push_back(std::move(request));
  if (!thread_.joinable()) thread_ = std::thread(&FileHashWorker::Run, this);
  if (!announce) return;
  unannounced_bytes_ = 0;
  work_.notify_one();
}

void FileHashWorker::Begin(uint32_t ticket, platform::OpenFile prefix, uint64_t prefix_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Push({Kind::kBegin, ticket, prefix_bytes, 0, std::move(prefix)});
}

bool FileHashWorker::HasRoom(size_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size <= kRingBytes - ring_used_;
}

bool FileHashWorker::Feed(uint32_t ticket, const char* data, size_t size) {
  if (size == 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return true;  // nothing will be hashed any more
  if (size > kRingBytes - ring_used_) {
    starved_ = true;
    return false;
  }
  if (!ring_) ring_.reset(new char[kRingBytes]);  // not zeroed: pages are touched only as the ring fills
  // An empty ring starts again at its beginning, so that a session that
  // never has much waiting keeps to the first pages.
  if (ring_used_ == 0) write_at_ = 0;
  const size_t at = write_at_;
  const size_t first = std::min(size, kRingBytes - at);
  std::memcpy(ring_.get() + at, data, first);
  std::memcpy(ring_.get(), data + first, size - first);
  write_at_ = (at + size) % kRingBytes;
  ring_used_ += size;
  Push({Kind::kData, ticket, size, at, platform::OpenFile()});
  return true;
}

void FileHashWorker::Finish(uint32_t ticket, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Push({Kind::kFinish, ticket, size, 0, platform::OpenFile()});
}

std::vector<FileHashWorker::Result> FileHashWorker::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> taken;
  taken.swap(results_);
  has_results_.store(false, std::memory_order_release);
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
  std::deque<Request> requests;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      requests.swap(queue_);
    }
    Process(requests);
    requests.clear();
  }
}

FileHashWorker::Stream& FileHashWorker::StartStream(uint32_t ticket) {
  Stream& stream = streams_[ticket];
  if (!stream.hasher) {
    if (spare_hashers_.empty()) {
      stream.hasher = std::make_unique<Sha256Hasher>();
    } else {
      stream.hasher = std::move(spare_hashers_.back());
      spare_hashers_.pop_back();
    }
  }
  stream.hasher->Reset();
  stream.hashed = 0;
  stream.unreadable = false;
  return stream;
}

FileHashWorker::Stream& FileHashWorker::StreamOf(uint32_t ticket) {
  const auto found = streams_.find(ticket);
  return found != streams_.end() ? found->second : StartStream(ticket);
}

void FileHashWorker::Process(std::deque<Request>& requests) {
  std::vector<Result> results;
  size_t hashed_bytes = 0;
  for (Request& request : requests) {
    if (stopping_) return;
    try {
      switch (request.kind) {
        case Kind::kBegin: {
          Stream& stream = StartStream(request.ticket);
          if (request.size > 0) ReadPrefix(stream, request.prefix, request.size);
          request.prefix.Close();
          break;
        }
        case Kind::kData:
          HashRing(StreamOf(request.ticket), request.at, static_cast<size_t>(request.size));
          break;
        case Kind::kFinish: {
          Stream& stream = StreamOf(request.ticket);
          Result result;
          result.ticket = request.ticket;
          if (!stream.unreadable && stream.hashed == request.size) result.sha256 = stream.hasher->FinishHex();
          spare_hashers_.push_back(std::move(stream.hasher));
          streams_.erase(request.ticket);
          results.push_back(std::move(result));
          break;
        }
      }
    } catch (const std::exception&) {
      // Out of memory for a hasher: the file's digest comes out empty.
      const auto found = streams_.find(request.ticket);
      if (found != streams_.end()) found->second.unreadable = true;
    }
    if (request.kind == Kind::kData) hashed_bytes += static_cast<size_t>(request.size);
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    ring_used_ -= hashed_bytes;
    // Woken when room comes free after a refused piece, and for results
    // when none were waiting: the owner takes every waiting result at once.
    wake = starved_ && hashed_bytes > 0;
    if (hashed_bytes > 0) starved_ = false;
    if (!results.empty()) {
      wake = wake || results_.empty();
      for (Result& result : results) results_.push_back(std::move(result));
      has_results_.store(true, std::memory_order_release);
    }
  }
  if (wake) wake_();
}

void FileHashWorker::ReadPrefix(Stream& stream, const platform::OpenFile& prefix, uint64_t bytes) {
  if (!read_buffer_) read_buffer_.reset(new char[kReadChunk]);
  uint64_t offset = 0;
  while (offset < bytes && !stopping_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, bytes - offset));
    const int64_t read = prefix.valid() ? prefix.ReadAt(read_buffer_.get(), want, offset) : -1;
    if (read <= 0) {
      stream.unreadable = true;
      return;
    }
    stream.hasher->Update(read_buffer_.get(), static_cast<size_t>(read));
    offset += static_cast<uint64_t>(read);
  }
  stream.hashed = offset;
}

void FileHashWorker::HashRing(Stream& stream, size_t at, size_t size) {
  // The filling thread writes only where the ring is free: these bytes stay
  // as they are until their room is given back.
  const size_t first = std::min(size, kRingBytes - at);
  stream.hasher->Update(ring_.get() + at, first);
  stream.hasher->Update(ring_.get(), size - first);
  stream.hashed += size;
}

}  // namespace engine
