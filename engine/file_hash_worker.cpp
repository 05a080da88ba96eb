#include "engine/file_hash_worker.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/host_services.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace {

constexpr size_t kReadChunk = 1 << 20;
// Received bytes, or ends of files, wait this much at most for the thread to
// be woken (or for Announce).
constexpr size_t kAnnounceBytes = 512 * 1024;
constexpr size_t kAnnounceFinishes = 8;

}  // namespace

FileHashWorker::FileHashWorker(std::function<void()> wake) : wake_(std::move(wake)), blocks_(kBlocks) {
  free_blocks_.reserve(kBlocks);
  for (size_t i = kBlocks; i-- > 0;) free_blocks_.push_back(static_cast<uint32_t>(i));
}

FileHashWorker::~FileHashWorker() { Stop(); }

void FileHashWorker::Push(Request request) {
  // Under the caller's lock. Waking the thread costs the filling thread a
  // system call: pieces and ends of files are announced in bunches (and by
  // Announce), a part to read back at once.
  const bool announce = (request.kind == Kind::kBegin && request.size > 0) ||
                        (request.kind == Kind::kFinish && ++unannounced_finishes_ >= kAnnounceFinishes) ||
                        (request.kind == Kind::kData && ((unannounced_bytes_ += request.size) >= kAnnounceBytes ||
                                                         ++unannounced_blocks_ >= kBlocks / 4));
  queue_.push_back(std::move(request));
  if (!thread_.joinable()) thread_ = std::thread(&FileHashWorker::Run, this);
  if (announce) WakeWorker();
}

void FileHashWorker::WakeWorker() {
  unannounced_bytes_ = 0;
  unannounced_blocks_ = 0;
  unannounced_finishes_ = 0;
  work_.notify_one();
}

void FileHashWorker::Announce() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unannounced_bytes_ > 0 || unannounced_finishes_ > 0) WakeWorker();
}

void FileHashWorker::Begin(uint32_t ticket, platform::OpenFile prefix, uint64_t prefix_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Push({Kind::kBegin, ticket, prefix_bytes, 0, std::move(prefix)});
}

bool FileHashWorker::HasRoom(size_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return BlocksFor(size) <= free_blocks_.size();
}

bool FileHashWorker::Feed(uint32_t ticket, const char* data, size_t size) {
  if (size == 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return true;  // nothing will be hashed any more
  if (BlocksFor(size) > free_blocks_.size()) {
    // Whatever waits unannounced is what would give room back.
    starved_ = true;
    WakeWorker();
    return false;
  }
  for (size_t at = 0; at < size; at += kBlockBytes) {
    const uint32_t block = free_blocks_.back();
    free_blocks_.pop_back();
    // Not zeroed: its pages are touched only as far as pieces fill it.
    if (!blocks_[block]) blocks_[block].reset(new char[kBlockBytes]);
    const size_t part = std::min(kBlockBytes, size - at);
    std::memcpy(blocks_[block].get(), data + at, part);
    Push({Kind::kData, ticket, part, block, platform::OpenFile()});
  }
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
  std::vector<uint32_t> done_blocks;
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
          HashBlock(StreamOf(request.ticket), request.block, static_cast<size_t>(request.size));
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
    if (request.kind == Kind::kData) done_blocks.push_back(request.block);
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // The last block hashed is the next one taken, still in the cache.
    free_blocks_.insert(free_blocks_.end(), done_blocks.rbegin(), done_blocks.rend());
    // Woken when room comes free after a refused piece, and for results
    // when none were waiting: the owner takes every waiting result at once.
    wake = starved_ && !done_blocks.empty();
    if (!done_blocks.empty()) starved_ = false;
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

void FileHashWorker::HashBlock(Stream& stream, uint32_t block, size_t size) {
  // The filling thread takes only free blocks: this one stays as it is until
  // it is given back.
  stream.hasher->Update(blocks_[block].get(), size);
  stream.hashed += size;
}

}  // namespace engine
