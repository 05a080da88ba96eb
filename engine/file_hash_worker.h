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

#include "platform/open_file.h"

// Hashes (SHA-256) the files being downloaded from the bytes as they arrive,
// on a thread of its own. The transfer thread copies each piece it receives
// into a bounded pool of blocks and goes on; the hash of a file is ready a
// moment after its last byte, and no finished file is read back. (SHA-256 on
// the transfer thread took a third of its time, and the download's wall time
// grew by as much; hashing each finished file read back from the disk cost a
// second pass over every byte, a buffer per file and, for a large file, the
// whole hash after its last byte.) Only the part of a file that an earlier
// session wrote is read back, before the bytes that continue it.
namespace engine {

class Sha256Hasher;

class FileHashWorker {
 public:
  // The received bytes wait in up to kBlocks blocks, a piece (up to a
  // transfer's receive buffer) in as many blocks as it needs; a piece that
  // does not fit waits (Feed refuses it) until the thread has caught up.
  // Blocks are made when first needed and the last one given back is the
  // next one taken, so that the pool's resident pages are only as many as
  // were ever waiting at once.
  static constexpr size_t kBlockBytes = 128 * 1024;
  static constexpr size_t kBlocks = 64;

  struct Result {
    uint32_t ticket = 0;
    // Lower-case hex; empty when the bytes hashed were not the file's size,
    // or the part written before could not be read.
    std::string sha256;
  };

  // `wake` is called on the worker's thread when a result comes while none
  // was waiting to be taken, and when room comes free after Feed refused a
  // piece (it must be safe from any thread).
  explicit FileHashWorker(std::function<void()> wake);
  ~FileHashWorker();
  FileHashWorker(const FileHashWorker&) = delete;
  FileHashWorker& operator=(const FileHashWorker&) = delete;

  // Starts the hash of `ticket` over: first the `prefix_bytes` that `prefix`
  // holds (read back on the thread, then closed), then the bytes fed after
  // this call. A ticket fed without a Begin starts with nothing. The thread
  // starts with the first request.
  void Begin(uint32_t ticket, platform::OpenFile prefix, uint64_t prefix_bytes);
  // Queues `size` received bytes of `ticket`; false, queueing nothing, when
  // they do not fit in the pool now.
  bool Feed(uint32_t ticket, const char* data, size_t size);
  // Whether `size` bytes would fit now (only the calling thread fills the pool).
  bool HasRoom(size_t size) const;
  // Whether results wait to be taken (without a lock: a hint).
  bool HasResults() const { return has_results_.load(std::memory_order_acquire); }
  // The bytes of `ticket` end here: its result comes once they are hashed
  // (an empty digest unless exactly `size` bytes were). Ends of files are
  // taken up in bunches: Announce when every result is wanted soon.
  void Finish(uint32_t ticket, uint64_t size);
  // Has the thread take up everything queued now.
  void Announce();
  // The results since the last call, in the order they were finished.
  std::vector<Result> TakeResults();
  // Drops what is queued, ends the file being read back and joins the
  // thread; no result and no wake after it returns.
  void Stop();

 private:
  enum class Kind : uint8_t { kBegin, kData, kFinish };
  struct Request {
    Kind kind;
    uint32_t ticket;
    uint64_t size;   // kBegin: the prefix's bytes; kData: the bytes in its block; kFinish: the file's
    uint32_t block;  // kData: the block holding its bytes
    platform::OpenFile prefix;
  };
  struct Stream {
    std::unique_ptr<Sha256Hasher> hasher;
    uint64_t hashed = 0;
    bool unreadable = false;
  };

  void Push(Request request);
  void WakeWorker();  // under the lock
  void Run();
  // Works through what was queued; the results and the blocks it is done
  // with are handed back together.
  void Process(std::deque<Request>& requests);
  static size_t BlocksFor(size_t size) { return (size + kBlockBytes - 1) / kBlockBytes; }
  Stream& StartStream(uint32_t ticket);
  Stream& StreamOf(uint32_t ticket);
  void ReadPrefix(Stream& stream, const platform::OpenFile& prefix, uint64_t bytes);
  void HashBlock(Stream& stream, uint32_t block, size_t size);

  std::function<void()> wake_;
  // The blocks' memory; a block is made by the filling thread when it is
  // first taken, and read by the worker only after that (the queue's lock).
  std::vector<std::unique_ptr<char[]>> blocks_;
  // Guarded by mutex_: the queue, the free blocks and the results.
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Request> queue_;
  std::vector<uint32_t> free_blocks_;  // the last one given back last
  bool starved_ = false;          // Feed refused a piece since room last came free
  size_t unannounced_bytes_ = 0;  // fed since the thread was last woken
  size_t unannounced_blocks_ = 0;
  size_t unannounced_finishes_ = 0;
  std::vector<Result> results_;
  std::atomic<bool> has_results_{false};
  std::atomic<bool> stopping_{false};
  // The worker's own.
  std::unordered_map<uint32_t, Stream> streams_;
  std::vector<std::unique_ptr<Sha256Hasher>> spare_hashers_;
  std::unique_ptr<char[]> read_buffer_;
  std::thread thread_;
};

}  // namespace engine
