#include "engine/received_file_worker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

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

ReceivedFileWorker::ReceivedFileWorker(std::function<void()> wake) : wake_(std::move(wake)), blocks_(kBlocks) {
  free_blocks_.reserve(kBlocks);
  for (size_t i = kBlocks; i-- > 0;) free_blocks_.push_back(static_cast<uint32_t>(i));
}

ReceivedFileWorker::~ReceivedFileWorker() { Stop(); }

void ReceivedFileWorker::Push(Request request) {
  // Under the caller's lock. Waking the writer costs the filling thread a
  // system call: pieces and ends of files are announced in bunches (and by
  // Announce), a part to read back at once.
  const bool announce = (request.kind == Kind::kOpen && request.size > 0) ||
                        (request.kind == Kind::kFinish && ++unannounced_finishes_ >= kAnnounceFinishes) ||
                        (request.kind == Kind::kData && ((unannounced_bytes_ += request.size) >= kAnnounceBytes ||
                                                         ++unannounced_blocks_ >= kBlocks / 4));
  write_queue_.push_back(std::move(request));
  if (!writer_.joinable()) {
    writer_ = std::thread(&ReceivedFileWorker::RunWriter, this);  // thread-prepared: RunWriter
    hasher_ = std::thread(&ReceivedFileWorker::RunHasher, this);  // thread-prepared: RunHasher
  }
  if (announce) WakeWriter();
}

void ReceivedFileWorker::WakeWriter() {
  unannounced_bytes_ = 0;
  unannounced_blocks_ = 0;
  unannounced_finishes_ = 0;
  write_work_.notify_one();
}

void ReceivedFileWorker::Announce() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unannounced_bytes_ > 0 || unannounced_finishes_ > 0) WakeWriter();
}

void ReceivedFileWorker::Open(uint32_t ticket, platform::OpenFile file, Hash hash, platform::OpenFile prefix,
                              uint64_t prefix_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  Request request(Kind::kOpen, ticket, hash == Hash::kFresh ? prefix_bytes : 0);
  request.hash = hash;
  request.file = std::move(file);
  request.prefix = std::move(prefix);
  Push(std::move(request));
}

bool ReceivedFileWorker::HasRoom(size_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return BlocksFor(size) <= free_blocks_.size();
}

bool ReceivedFileWorker::Feed(uint32_t ticket, const char* data, size_t size) {
  if (size == 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return true;  // nothing will be written any more
  // libcurl hands a transfer's bytes over in pieces of at most 16 KB, several
  // in a row: a piece goes on in the block of the one before it while the
  // writer has not taken that yet, so that a block is one write of up to
  // 128 KB instead of one per piece.
  if (!write_queue_.empty()) {
    Request& last = write_queue_.back();
    if (last.kind == Kind::kData && last.ticket == ticket && last.size + size <= kBlockBytes) {
      std::memcpy(blocks_[last.block].get() + last.size, data, size);
      last.size += size;
      unannounced_bytes_ += size;
      if (unannounced_bytes_ >= kAnnounceBytes) WakeWriter();
      return true;
    }
  }
  if (BlocksFor(size) > free_blocks_.size()) {
    // Whatever waits unannounced is what would give room back.
    starved_ = true;
    WakeWriter();
    return false;
  }
  for (size_t at = 0; at < size; at += kBlockBytes) {
    const uint32_t block = free_blocks_.back();
    free_blocks_.pop_back();
    // Not zeroed: its pages are touched only as far as pieces fill it.
    if (!blocks_[block]) blocks_[block].reset(new char[kBlockBytes]);
    const size_t part = std::min(kBlockBytes, size - at);
    std::memcpy(blocks_[block].get(), data + at, part);
    Request request(Kind::kData, ticket, part);
    request.block = block;
    Push(std::move(request));
  }
  return true;
}

void ReceivedFileWorker::Truncate(uint32_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) Push(Request(Kind::kTruncate, ticket, 0));
}

void ReceivedFileWorker::Close(uint32_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) Push(Request(Kind::kClose, ticket, 0));
}

void ReceivedFileWorker::Finish(uint32_t ticket, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) Push(Request(Kind::kFinish, ticket, size));
}

std::vector<ReceivedFileWorker::Result> ReceivedFileWorker::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> taken;
  taken.swap(results_);
  has_results_.store(false, std::memory_order_release);
  return taken;
}

void ReceivedFileWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    write_queue_.clear();
    hash_queue_.clear();
  }
  write_work_.notify_one();
  hash_work_.notify_one();
  if (writer_.joinable()) writer_.join();
  if (hasher_.joinable()) hasher_.join();
  write_streams_.clear();  // their files are closed
  hash_streams_.clear();
}

void ReceivedFileWorker::RunWriter() {
  PrepareEngineThread();
  std::deque<Request> requests;
  std::vector<Result> results;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      write_work_.wait(lock, [this] { return stopping_ || !write_queue_.empty(); });
      if (stopping_) return;
      requests.swap(write_queue_);
    }
    for (Request& request : requests) {
      if (stopping_) return;
      WriteStage(request, results);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // Each request goes on to the hasher, in order (a close ends here).
      for (Request& request : requests) {
        if (request.kind != Kind::kClose) hash_queue_.push_back(std::move(request));
      }
      wake = TakeOver(results);
    }
    hash_work_.notify_one();
    if (wake) wake_();
    requests.clear();
  }
}

void ReceivedFileWorker::RunHasher() {
  PrepareEngineThread();
  std::deque<Request> requests;
  std::vector<Result> results;
  std::vector<uint32_t> done_blocks;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      hash_work_.wait(lock, [this] { return stopping_ || !hash_queue_.empty(); });
      if (stopping_) return;
      requests.swap(hash_queue_);
    }
    for (Request& request : requests) {
      if (stopping_) return;
      try {
        HashStage(request, results);
      } catch (const std::exception&) {
        // Out of memory for a hasher: the file's digest comes out empty.
        const auto found = hash_streams_.find(request.ticket);
        if (found != hash_streams_.end()) found->second.unreadable = true;
      }
      if (request.kind == Kind::kData) done_blocks.push_back(request.block);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // The last block given back is the next one taken, still in the cache.
      free_blocks_.insert(free_blocks_.end(), done_blocks.rbegin(), done_blocks.rend());
      // Woken when room comes free after a refused piece, and for results
      // when none were waiting: the owner takes every waiting result at once.
      wake = starved_ && !done_blocks.empty();
      if (!done_blocks.empty()) starved_ = false;
      wake = TakeOver(results) || wake;
    }
    if (wake) wake_();
    requests.clear();
    done_blocks.clear();
  }
}

bool ReceivedFileWorker::TakeOver(std::vector<Result>& results) {
  if (results.empty()) return false;
  const bool first = results_.empty();
  for (Result& result : results) results_.push_back(std::move(result));
  results.clear();
  has_results_.store(true, std::memory_order_release);
  return first;
}

void ReceivedFileWorker::WriteStage(Request& request, std::vector<Result>& results) {
  switch (request.kind) {
    case Kind::kOpen: {
      WriteStream& stream = write_streams_[request.ticket];
      // A file left open by a transfer that was never closed goes now.
      stream.file = std::move(request.file);
      stream.failed = false;
      return;
    }
    case Kind::kData: {
      WriteStream& stream = write_streams_[request.ticket];
      // The filling thread takes only free blocks: this one stays as it is
      // until the hasher gives it back.
      const std::string_view bytes(blocks_[request.block].get(), static_cast<size_t>(request.size));
      if (stream.file.valid() && !stream.failed && !stream.file.Write(bytes)) stream.failed = true;
      return;
    }
    case Kind::kTruncate: {
      WriteStream& stream = write_streams_[request.ticket];
      if (stream.file.valid() && !stream.file.Truncate()) stream.failed = true;
      return;
    }
    case Kind::kClose: {
      WriteStream& stream = write_streams_[request.ticket];
      Result result;
      result.ticket = request.ticket;
      result.written = stream.file.Close() && !stream.failed;
      stream.failed = false;
      results.push_back(std::move(result));
      return;
    }
    case Kind::kFinish: {
      WriteStream& stream = write_streams_[request.ticket];
      if (stream.file.valid()) request.facts = stream.file.Facts();
      request.written = stream.file.Close() && !stream.failed;
      write_streams_.erase(request.ticket);
      return;
    }
  }
}

void ReceivedFileWorker::HashStage(Request& request, std::vector<Result>& results) {
  switch (request.kind) {
    case Kind::kOpen: {
      HashStream& stream = hash_streams_[request.ticket];
      if (request.hash == Hash::kNone) {
        if (stream.hasher) spare_hashers_.push_back(std::move(stream.hasher));
      } else if (request.hash == Hash::kFresh || !stream.hasher) {
        StartHash(stream);
        if (request.size > 0) ReadPrefix(stream, request.prefix, request.size);
      }
      request.prefix.Close();
      return;
    }
    case Kind::kData: {
      HashStream& stream = hash_streams_[request.ticket];
      if (stream.hasher) {
        stream.hasher->Update(blocks_[request.block].get(), static_cast<size_t>(request.size));
        stream.hashed += request.size;
      }
      return;
    }
    case Kind::kTruncate: {
      HashStream& stream = hash_streams_[request.ticket];
      if (stream.hasher) StartHash(stream);
      return;
    }
    case Kind::kClose:
      return;
    case Kind::kFinish: {
      HashStream& stream = hash_streams_[request.ticket];
      Result result;
      result.ticket = request.ticket;
      result.finished = true;
      result.written = request.written;
      result.facts = request.facts;
      if (stream.hasher) {
        if (!stream.unreadable && stream.hashed == request.size) result.sha256 = stream.hasher->FinishHex();
        spare_hashers_.push_back(std::move(stream.hasher));
      }
      hash_streams_.erase(request.ticket);
      results.push_back(std::move(result));
      return;
    }
  }
}

void ReceivedFileWorker::StartHash(HashStream& stream) {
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
}

void ReceivedFileWorker::ReadPrefix(HashStream& stream, const platform::OpenFile& prefix, uint64_t bytes) {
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

}  // namespace engine
