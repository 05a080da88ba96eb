#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/open_file.h"

// Writes the files being downloaded into their staging files and hashes
// them (SHA-256) from the bytes as they arrive, on two threads of its own
// (one writes, then hands each piece to the other, which hashes). The
// transfer thread copies each piece it receives into a bounded pool of
// blocks and goes on receiving: the file system's work of writing and the
// hash run beside it, each on a processor of its own, and the hash of a
// file is ready a moment after its last byte, without a finished file ever
// being read back. (SHA-256 on the transfer thread took a third of its time, and the
// download's wall time grew by as much; hashing each finished file read
// back from the disk cost a second pass over every byte and, for a large
// file, the whole hash after its last byte.) Only the part of a file that
// an earlier session wrote is read back, before the bytes that continue it.
// Staging files are written with `write` on their descriptor, without a
// stream's buffer: a killed process has lost no byte the writer wrote, only
// those still waiting in the pool (at most kBlocks * kBlockBytes, 4 MB), which
// the next session fetches again.
namespace engine {

class Sha256Hasher;

class ReceivedFileWorker {
 public:
  // The received bytes wait in up to kBlocks blocks, a piece (up to a
  // transfer's receive buffer) in as many blocks as it needs, or in the
  // block of the piece of the same file just before it while that has room
  // and waits to be written; a piece that does not fit waits (Feed refuses
  // it) until the thread has caught up.
  // Blocks are made when first needed and the last one given back is the
  // next one taken, so that the pool's resident pages are only as many as
  // were ever waiting at once.
  static constexpr size_t kBlockBytes = 128 * 1024;
  static constexpr size_t kBlocks = 32;

  // How Open treats the file's hash.
  enum class Hash {
    kNone,      // not hashed (a compressed file, checked as it is inflated)
    kContinue,  // as it stands: the bytes fed before go on being hashed
    kFresh,     // started over, with the part written before read back
  };

  struct Result {
    uint32_t ticket = 0;
    bool finished = false;  // Finish's result; else Close's
    bool written = true;    // every byte fed was written and the file closed without a failure
    // Finish of a hashed file: lower-case hex; empty when the bytes hashed
    // were not the file's size, or the part written before could not be read.
    std::string sha256;
    platform::EntryFacts facts;  // Finish: the file as written (none without a file)
  };

  // `wake` is called on the worker's thread when a result comes while none
  // was waiting to be taken, and when room comes free after Feed refused a
  // piece (it must be safe from any thread).
  explicit ReceivedFileWorker(std::function<void()> wake);
  ~ReceivedFileWorker();
  ReceivedFileWorker(const ReceivedFileWorker&) = delete;
  ReceivedFileWorker& operator=(const ReceivedFileWorker&) = delete;

  // Takes `file` over (open for appending; invalid: nothing to write) for the
  // bytes of `ticket` fed from now on. With kFresh the hash starts with the
  // `prefix_bytes` that `prefix` holds (read back by the hashing thread,
  // then closed). The threads start with the first request.
  void Open(uint32_t ticket, platform::OpenFile file, Hash hash, platform::OpenFile prefix = platform::OpenFile(),
            uint64_t prefix_bytes = 0);
  // Queues `size` received bytes of `ticket`; false, queueing nothing, when
  // they do not fit in the pool now.
  bool Feed(uint32_t ticket, const char* data, size_t size);
  // Whether `size` bytes would fit now (only the calling thread fills the pool).
  bool HasRoom(size_t size) const;
  // Empties the file of `ticket` once what was fed before is written, and
  // starts its hash over (a server that sends the whole file again).
  void Truncate(uint32_t ticket);
  // The transfer of `ticket` ended short: its file is closed once what was
  // fed is written (a result says whether all was); its hash goes on with
  // the next Open's bytes.
  void Close(uint32_t ticket);
  // The bytes of `ticket` end at `size`: written, the file closed and its
  // facts taken, the hash finished (empty unless exactly `size` bytes were
  // hashed): a result. Ends of files are taken up in bunches: Announce when
  // every result is wanted soon.
  void Finish(uint32_t ticket, uint64_t size);
  // Has the thread take up everything queued now.
  void Announce();
  // Whether results wait to be taken (without a lock: a hint).
  bool HasResults() const { return has_results_.load(std::memory_order_acquire); }
  // The results since the last call, in the order they came.
  std::vector<Result> TakeResults();
  // Drops what is queued (unwritten bytes too), ends the part being read
  // back and joins the threads; no write, no result and no wake after it
  // returns.
  void Stop();

 private:
  enum class Kind : uint8_t { kOpen, kData, kTruncate, kClose, kFinish };
  struct Request {
    Request(Kind kind, uint32_t ticket, uint64_t size) : kind(kind), ticket(ticket), size(size) {}
    Kind kind;
    uint32_t ticket;
    uint64_t size;       // kOpen: the prefix's bytes; kData: the bytes in its block; kFinish: the file's
    uint32_t block = 0;  // kData: the block holding its bytes
    Hash hash = Hash::kNone;
    platform::OpenFile file;    // kOpen, for the writer
    platform::OpenFile prefix;  // kOpen, for the hasher
    // kFinish, from the writer to the hasher: how the writing ended.
    bool written = true;
    platform::EntryFacts facts;
  };
  // The writer's side of a file.
  struct WriteStream {
    platform::OpenFile file;
    bool failed = false;
  };
  // The hasher's side of a file.
  struct HashStream {
    std::unique_ptr<Sha256Hasher> hasher;  // none: not hashed
    uint64_t hashed = 0;
    bool unreadable = false;
  };

  void Push(Request request);
  void WakeWriter();  // under the lock
  void RunWriter();
  void RunHasher();
  // Each stage works through what was queued for it at once; the writer
  // hands each request on to the hasher, which gives the blocks back and
  // hands the results over.
  void WriteStage(Request& request, std::vector<Result>& results);
  void HashStage(Request& request, std::vector<Result>& results);
  void StartHash(HashStream& stream);
  void ReadPrefix(HashStream& stream, const platform::OpenFile& prefix, uint64_t bytes);
  // Under the lock: hands results over; true when the owner is to be woken.
  bool TakeOver(std::vector<Result>& results);
  static size_t BlocksFor(size_t size) { return (size + kBlockBytes - 1) / kBlockBytes; }

  std::function<void()> wake_;
  // The blocks' memory; a block is made by the filling thread when it is
  // first taken, and read by the stages only after that (the queues' lock).
  std::vector<std::unique_ptr<char[]>> blocks_;
  // Guarded by mutex_: the queues, the free blocks and the results.
  mutable std::mutex mutex_;
  std::condition_variable write_work_;
  std::condition_variable hash_work_;
  std::deque<Request> write_queue_;
  std::deque<Request> hash_queue_;
  std::vector<uint32_t> free_blocks_;  // the last one given back last
  bool starved_ = false;               // Feed refused a piece since room last came free
  size_t unannounced_bytes_ = 0;       // fed since the writer was last woken
  size_t unannounced_blocks_ = 0;
  size_t unannounced_finishes_ = 0;
  std::vector<Result> results_;
  std::atomic<bool> has_results_{false};
  std::atomic<bool> stopping_{false};
  // Each stage's own.
  std::unordered_map<uint32_t, WriteStream> write_streams_;
  std::unordered_map<uint32_t, HashStream> hash_streams_;
  std::vector<std::unique_ptr<Sha256Hasher>> spare_hashers_;
  std::unique_ptr<char[]> read_buffer_;
  std::thread writer_;
  std::thread hasher_;
};

}  // namespace engine
