/*
 * Moves received bytes from the filling thread through a writer thread and then a hasher thread,
 * each fed a deque of variant requests under the one mutex. The filling thread copies pieces into
 * pool blocks and queues them with Push. The writer swaps out the whole queue, writes each request
 * to its file's stream, and then, under the lock, moves every request but closes onto hash_queue_.
 * The hasher updates each file's SHA-256, gives the data blocks back and hands results over;
 * TakeOver merges both stages' results into results_ and tells when to call wake_. A block stays
 * taken from Feed until the hasher is done with it, so the pool bounds what waits in both stages.
 */
#include "engine/received_file_worker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <type_traits>

#include "engine/host_services.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace {

// ReadPrefix reads the earlier part back in pieces of this size, into one buffer allocated on
// first use.
constexpr size_t kReadChunk = 1 << 20;
// Received bytes, or ends of files, wait this much at most for the thread to
// be woken (or for Announce).
constexpr size_t kAnnounceBytes = 512 * 1024;
// Fewer finishes than this wait for bytes, for a refused piece or for Announce to wake the writer.
constexpr size_t kAnnounceFinishes = 8;

}  // namespace

ReceivedFileWorker::ReceivedFileWorker(std::function<void()> wake) : wake_(std::move(wake)) {}

ReceivedFileWorker::~ReceivedFileWorker() { Stop(); }

void ReceivedFileWorker::Push(WriteRequest request, bool announce) {
  // Waking the writer costs the filling thread a system call: pieces and
  // ends of files are announced in bunches (and by Announce), a part to read
  // back at once.
  write_queue_.push_back(std::move(request));
  // Both threads start together on the first request, under the lock, so they block on mutex_
  // until the caller releases it.
  if (!writer_.joinable()) {
    writer_ = std::thread(&ReceivedFileWorker::RunWriter, this);  // thread-prepared: RunWriter
    hasher_ = std::thread(&ReceivedFileWorker::RunHasher, this);  // thread-prepared: RunHasher
  }
  // An unannounced request still goes out with the next wake, since the writer swaps the whole
  // queue.
  if (announce) WakeWriter();
}

bool ReceivedFileWorker::AnnounceBytes(size_t size) {
  // Once the bytes reach kAnnounceBytes the block count is not bumped (short-circuit); the block
  // count wakes the writer when many small pieces hold few bytes.
  return (unannounced_bytes_ += size) >= kAnnounceBytes || ++unannounced_blocks_ >= kBlocks / 4;
}

bool ReceivedFileWorker::AnnounceFinish() { return ++unannounced_finishes_ >= kAnnounceFinishes; }

// Called under the lock; zeroing the counters makes the next bunch count from nothing.
void ReceivedFileWorker::WakeWriter() {
  unannounced_bytes_ = 0;
  unannounced_blocks_ = 0;
  unannounced_finishes_ = 0;
  write_work_.notify_one();
}

void ReceivedFileWorker::Announce() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unannounced blocks always carry bytes, so the byte count covers them.
  if (unannounced_bytes_ > 0 || unannounced_finishes_ > 0) WakeWriter();
}

void ReceivedFileWorker::Open(uint32_t ticket, platform::OpenFile file, Hashing hashing, uint64_t have,
                              platform::OpenFile written) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  OpenRequest request{ticket, HashStart::kNone, std::move(file), std::move(written), 0};
  // Three cases: not hashed forgets the ticket, so a later hashed Open starts fresh; begun with
  // have > 0 continues; otherwise fresh, reading back `have` bytes (none when have is 0).
  if (hashing == Hashing::kNone) {
    hash_begun_.erase(ticket);
  } else if (HashGoesOn(ticket, have)) {
    request.hash = HashStart::kContinue;
  } else {
    request.hash = HashStart::kFresh;
    request.read_back = have;
    hash_begun_.insert(ticket);
  }
  // Only a read-back wakes the writer at once, so the hasher starts reading while bytes arrive.
  const bool announce = request.read_back > 0;
  Push(std::move(request), announce);
}

void ReceivedFileWorker::OpenComplete(uint32_t ticket, platform::OpenFile written, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  hash_begun_.insert(ticket);
  // No file for the writer, so its writes of this ticket are skipped; all `size` bytes are read
  // back.
  Push(OpenRequest{ticket, HashStart::kFresh, platform::OpenFile(), std::move(written), size}, size > 0);
}

bool ReceivedFileWorker::HasRoom(size_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pool_.HasRoom(size);
}

bool ReceivedFileWorker::Feed(uint32_t ticket, const char* data, size_t size) {
  if (size == 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return true;  // nothing will be written any more
  // A piece that fits the last queued block needs no new block, so the room check is skipped.
  if (AppendToLast(ticket, data, size)) return true;
  // The room check covers the whole piece: a refused piece queues nothing.
  if (!pool_.HasRoom(size)) {
    // Whatever waits unannounced is what would give room back.
    starved_ = true;
    // Blocks come back only after writing and hashing, so the writer is woken whatever the
    // counters say; starved_ makes the hasher call wake_ once room frees.
    WakeWriter();
    return false;
  }
  // With 128 KB blocks, a 300 KB piece takes blocks of 128, 128 and 44 KB, each its own request.
  for (size_t at = 0; at < size; at += kBlockBytes) {
    const uint32_t block = pool_.Take();
    const size_t part = std::min(kBlockBytes, size - at);
    std::memcpy(pool_.Bytes(block), data + at, part);
    Push(DataRequest{ticket, block, part}, AnnounceBytes(part));
  }
  return true;
}

// libcurl hands a transfer's bytes over in pieces of at most 16 KB, several
// in a row: a piece goes on in the block of the one before it while the
// writer has not taken that yet, so that a block is one write of up to
// 128 KB instead of one per piece.
bool ReceivedFileWorker::AppendToLast(uint32_t ticket, const char* data, size_t size) {
  if (write_queue_.empty()) return false;
  DataRequest* last = std::get_if<DataRequest>(&write_queue_.back());
  // Anything still in write_queue_ has not been swapped out, so neither thread is reading that
  // block yet.
  if (last == nullptr || last->ticket != ticket || last->size + size > kBlockBytes) return false;
  std::memcpy(pool_.Bytes(last->block) + last->size, data, size);
  last->size += size;
  unannounced_bytes_ += size;
  if (unannounced_bytes_ >= kAnnounceBytes) WakeWriter();
  return true;
}

void ReceivedFileWorker::Truncate(uint32_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) Push(TruncateRequest{ticket}, false);
}

void ReceivedFileWorker::Close(uint32_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) Push(CloseRequest{ticket}, false);
}

void ReceivedFileWorker::Finish(uint32_t ticket, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  // Erased at queue time, so an Open after this Finish starts a fresh hash even before the hasher
  // reaches it.
  hash_begun_.erase(ticket);
  Push(FinishRequest{ticket, size, true, platform::EntryFacts()}, AnnounceFinish());
}

std::vector<ReceivedFileWorker::Result> ReceivedFileWorker::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> taken;
  // Leaving results_ empty makes the next TakeOver wake the owner again.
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
  // Outside the lock; both waits see stopping_ in their predicates, and both loops also check it
  // between requests.
  write_work_.notify_one();
  hash_work_.notify_one();
  if (writer_.joinable()) writer_.join();
  if (hasher_.joinable()) hasher_.join();
  // After the joins only this thread touches the streams.
  hash_begun_.clear();
  write_streams_.clear();  // their files are closed
  hash_streams_.clear();
}

void ReceivedFileWorker::RunWriter() {
  PrepareEngineThread();
  std::deque<WriteRequest> requests;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers spurious wakeups and a notify sent before the wait began.
      write_work_.wait(lock, [this] { return stopping_ || !write_queue_.empty(); });
      if (stopping_) return;
      requests.swap(write_queue_);
    }
    for (WriteRequest& request : requests) {
      // stopping_ is atomic, read without the lock, so Stop ends a batch between writes.
      if (stopping_) return;
      std::visit([this](auto& kind) { Write(kind); }, request);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // Each request goes on to the hasher, in order; a close ends here.
      for (WriteRequest& request : requests) {
        std::visit(
            [this](auto& kind) {
              if constexpr (!std::is_same_v<std::decay_t<decltype(kind)>, CloseRequest>) {
                // Moving hands the block and the `written` file to the hasher; the block stays
                // taken.
                hash_queue_.emplace_back(std::move(kind));
              }
            },
            request);
      }
      wake = TakeOver(write_results_);
    }
    // Notified even for a batch of closes only; the predicate makes that wake harmless.
    hash_work_.notify_one();
    // wake_ runs without the lock, so the owner can take the results at once.
    if (wake) wake_();
    requests.clear();
  }
}

void ReceivedFileWorker::RunHasher() {
  PrepareEngineThread();
  std::deque<HashRequest> requests;
  std::vector<uint32_t> done_blocks;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      hash_work_.wait(lock, [this] { return stopping_ || !hash_queue_.empty(); });
      if (stopping_) return;
      requests.swap(hash_queue_);
    }
    for (HashRequest& request : requests) {
      if (stopping_) return;
      try {
        std::visit([this](auto& kind) { Hash(kind); }, request);
      } catch (const std::exception&) {
        // Out of memory for a hasher: the file's digest comes out as none.
        const uint32_t ticket = std::visit([](const auto& kind) { return kind.ticket; }, request);
        const auto found = hash_streams_.find(ticket);
        // Marked unreadable so Finish gives no digest; the block below still goes back.
        if (found != hash_streams_.end()) found->second.unreadable = true;
      }
      if (const DataRequest* data = std::get_if<DataRequest>(&request)) done_blocks.push_back(data->block);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      pool_.GiveBack(done_blocks);
      // Woken when room comes free after a refused piece, and for results
      // when none were waiting: the owner takes every waiting result at once.
      wake = starved_ && !done_blocks.empty();
      if (!done_blocks.empty()) starved_ = false;
      // TakeOver comes first in the `||` so its results are always moved.
      wake = TakeOver(hash_results_) || wake;
    }
    if (wake) wake_();
    requests.clear();
    done_blocks.clear();
  }
}

bool ReceivedFileWorker::TakeOver(std::vector<Result>& results) {
  if (results.empty()) return false;
  // The owner was already woken for a non-empty list, so only the change from empty wakes it.
  const bool first = results_.empty();
  for (Result& result : results) results_.push_back(std::move(result));
  results.clear();
  has_results_.store(true, std::memory_order_release);
  return first;
}

void ReceivedFileWorker::Write(OpenRequest& request) {
  WriteStream& stream = write_streams_[request.ticket];
  // A file left open by a transfer that was never closed goes now.
  stream.file = std::move(request.file);
  // A failure is reported once by the Close or Finish that follows; the new file starts unfailed.
  stream.failed = false;
}

void ReceivedFileWorker::Write(DataRequest& request) {
  WriteStream& stream = write_streams_[request.ticket];
  // The filling thread takes only free blocks: this one stays as it is
  // until the hasher gives it back.
  const std::string_view bytes(pool_.Bytes(request.block), request.size);
  // After one failed write later bytes are skipped, and Close or Finish reports written false.
  if (stream.file.valid() && !stream.failed && !stream.file.Write(bytes)) stream.failed = true;
}

void ReceivedFileWorker::Write(TruncateRequest& request) {
  WriteStream& stream = write_streams_[request.ticket];
  if (stream.file.valid() && !stream.file.Truncate()) stream.failed = true;
}

void ReceivedFileWorker::Write(CloseRequest& request) {
  WriteStream& stream = write_streams_[request.ticket];
  Result result;
  result.ticket = request.ticket;
  // Close() runs before `&&`, so the file is closed even after a failure; the stream stays for a
  // later Open.
  result.written = stream.file.Close() && !stream.failed;
  stream.failed = false;
  write_results_.push_back(std::move(result));
}

void ReceivedFileWorker::Write(FinishRequest& request) {
  WriteStream& stream = write_streams_[request.ticket];
  // Facts are taken while the file is open; with no valid file they stay default.
  if (stream.file.valid()) request.facts = stream.file.Facts();
  request.written = stream.file.Close() && !stream.failed;
  write_streams_.erase(request.ticket);
}

void ReceivedFileWorker::Hash(OpenRequest& request) {
  HashStream& stream = hash_streams_[request.ticket];
  if (request.hash == HashStart::kNone) {
    if (stream.hasher) spare_hashers_.push_back(std::move(stream.hasher));
  } else if (request.hash == HashStart::kFresh || !stream.hasher) {
    StartHash(stream);
    if (request.read_back > 0) ReadPrefix(stream, request.written, request.read_back);
  }
  // `written` is closed in every case, read back or not.
  request.written.Close();
}

void ReceivedFileWorker::Hash(DataRequest& request) {
  HashStream& stream = hash_streams_[request.ticket];
  if (!stream.hasher) return;
  stream.hasher->Update(pool_.Bytes(request.block), request.size);
  stream.hashed += request.size;
}

void ReceivedFileWorker::Hash(TruncateRequest& request) {
  HashStream& stream = hash_streams_[request.ticket];
  // hashed restarts at zero, so Finish compares against the bytes after the truncate.
  if (stream.hasher) StartHash(stream);
}

void ReceivedFileWorker::Hash(FinishRequest& request) {
  HashStream& stream = hash_streams_[request.ticket];
  Result result;
  result.ticket = request.ticket;
  result.finished = true;
  result.written = request.written;
  result.facts = request.facts;
  if (stream.hasher) {
    // Example: size 1000 with 1000 bytes hashed gives a digest; a read-back that failed leaves
    // unreadable set and gives none.
    if (!stream.unreadable && stream.hashed == request.size) result.sha256 = stream.hasher->Finish();
    spare_hashers_.push_back(std::move(stream.hasher));
  }
  // Erasing leaves the next Open of this ticket without a hasher.
  hash_streams_.erase(request.ticket);
  hash_results_.push_back(std::move(result));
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
  // Clearing unreadable keeps an earlier failed read-back from spoiling the fresh hash.
  stream.unreadable = false;
}

void ReceivedFileWorker::ReadPrefix(HashStream& stream, const platform::OpenFile& prefix, uint64_t bytes) {
  if (!read_buffer_) read_buffer_.reset(new char[kReadChunk]);
  uint64_t offset = 0;
  // stopping_ is checked each chunk, so Stop need not wait out a long read-back.
  while (offset < bytes && !stopping_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, bytes - offset));
    const int64_t read = prefix.valid() ? prefix.ReadAt(read_buffer_.get(), want, offset) : -1;
    // End of file before `bytes`, or an error, marks it unreadable and leaves hashed at zero.
    if (read <= 0) {
      stream.unreadable = true;
      return;
    }
    stream.hasher->Update(read_buffer_.get(), static_cast<size_t>(read));
    offset += static_cast<uint64_t>(read);
  }
  // Example: 5000 bytes read back, then 3000 fed, gives 8000, compared with the file's size at
  // Finish.
  stream.hashed = offset;
}

}  // namespace engine
