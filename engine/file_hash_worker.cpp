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
  Push({Kind::kBegin, ticket, prefix_bytes, std::move(prefix)});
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
  if (ring_used_ == 0) write_at_ = read_at_ = 0;
  const size_t first = std::min(size, kRingBytes - write_at_);
  std::memcpy(ring_.get() + write_at_, data, first);
  std::memcpy(ring_.get(), data + first, size - first);
  write_at_ = (write_at_ + size) % kRingBytes;
  ring_used_ += size;
  Push({Kind::kData, ticket, size, platform::OpenFile()});
  return true;
}

void FileHashWorker::Finish(uint32_t ticket, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Push({Kind::kFinish, ticket, size, platform::OpenFile()});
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
    try {
      Process(request);
    } catch (const std::exception&) {
      // Out of memory for a hasher: the file's digest comes out empty.
      const auto found = streams_.find(request.ticket);
      if (found != streams_.end()) found->second.unreadable = true;
    }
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

void FileHashWorker::Process(Request& request) {
  switch (request.kind) {
    case Kind::kBegin: {
      Stream& stream = StartStream(request.ticket);
      if (request.size > 0) ReadPrefix(stream, request.prefix, request.size);
      request.prefix.Close();
      return;
    }
    case Kind::kData: {
      const auto found = streams_.find(request.ticket);
      HashRing(found != streams_.end() ? &found->second : nullptr, request.size);
      return;
    }
    case Kind::kFinish: {
      auto found = streams_.find(request.ticket);
      Result result;
      result.ticket = request.ticket;
      if (found != streams_.end()) {
        Stream& stream = found->second;
        if (!stream.unreadable && stream.hashed == request.size) result.sha256 = stream.hasher->FinishHex();
        spare_hashers_.push_back(std::move(stream.hasher));
        streams_.erase(found);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        results_.push_back(std::move(result));
      }
      wake_();
      return;
    }
  }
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

void FileHashWorker::HashRing(Stream* stream, size_t size) {
  size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    at = read_at_;
    read_at_ = (read_at_ + size) % kRingBytes;
  }
  // The filling thread writes only where the ring is free: these bytes stay
  // as they are until they are given back below.
  if (stream != nullptr && stream->hasher) {
    const size_t first = std::min(size, kRingBytes - at);
    stream->hasher->Update(ring_.get() + at, first);
    stream->hasher->Update(ring_.get(), size - first);
    stream->hashed += size;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_used_ -= size;
    wake = starved_ && !stopping_;
    starved_ = false;
  }
  if (wake) wake_();
}

}  // namespace engine
