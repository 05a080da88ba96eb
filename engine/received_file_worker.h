#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/block_pool.h"
#include "engine/sha256_digest.h"
#include "platform/folder_handle.h"
#include "platform/open_file.h"

// Writes the files being downloaded into their staging files and hashes
// them (SHA-256) from the bytes as they arrive, on two threads of its own
// (one writes, then hands each piece to the other, which hashes). The
// transfer thread copies each piece it receives into a bounded pool of
// blocks (block_pool.h) and goes on receiving: the file system's work of
// writing and the hash run beside it, each on a processor of its own, and
// the hash of a file is ready a moment after its last byte, without a
// finished file ever being read back. (SHA-256 on the transfer thread took a
// third of its time, and the download's wall time grew by as much; hashing
// each finished file read back from the disk cost a second pass over every
// byte and, for a large file, the whole hash after its last byte.) Only the
// part of a file that an earlier session wrote is read back, before the
// bytes that continue it. Staging files are written with `write` on their
// descriptor, without a stream's buffer: a killed process has lost no byte
// the writer wrote, only those still waiting in the pool (at most kBlocks *
// kBlockBytes, 4 MB), which the next session fetches again.
//
// Threads. Every call but HasResults comes from one thread, the filling one
// (the transfers' thread): it queues the requests, fills the pool's blocks
// and takes the results, and it alone keeps which files' hashes have begun
// (so that Open decides at once whether a hash goes on). HasResults may be
// asked from any thread. The writing thread takes what is queued, writes,
// and hands each request on to the hashing thread, which hashes, gives the
// blocks back and hands the results over; `wake` is called on either of
// them. The queues, the pool's free blocks and the results are shared under
// one lock, taken once a call on the filling thread and once a batch on each
// of the other two; each stage's streams are its own thread's alone.
namespace engine {

class Sha256Hasher;

class ReceivedFileWorker {
 public:
  // The received bytes wait in up to kBlocks blocks, a piece (up to a
  // transfer's receive buffer) in as many blocks as it needs, or in the
  // block of the piece of the same file just before it while that has room
  // and waits to be written; a piece that does not fit waits (Feed refuses
  // it) until the thread has caught up.
  static constexpr size_t kBlockBytes = BlockPool::kBlockBytes;
  static constexpr size_t kBlocks = BlockPool::kBlocks;

  // Whether a file is hashed here.
  enum class Hashing : uint8_t {
    kNone,    // no (a compressed file, checked as it is inflated)
    kSha256,  // yes, from its first byte
  };

  struct Result {
    uint32_t ticket = 0;
    bool finished = false;  // Finish's result; else Close's
    bool written = true;    // every byte fed was written and the file closed without a failure
    // Finish of a hashed file: its digest; none when the bytes hashed were
    // not the file's size, the part written before could not be read, or
    // the hash failed. None for a file not hashed, and for Close.
    std::optional<Sha256Digest> sha256;
    platform::EntryFacts facts;  // Finish: the file as written (none without a file)
  };

  // `wake` is called on the worker's thread when a result comes while none
  // was waiting to be taken, and when room comes free after Feed refused a
  // piece (it must be safe from any thread).
  explicit ReceivedFileWorker(std::function<void()> wake);
  ~ReceivedFileWorker();
  ReceivedFileWorker(const ReceivedFileWorker&) = delete;
  ReceivedFileWorker& operator=(const ReceivedFileWorker&) = delete;

  // Whether Open of `ticket`, a hashed file that holds `have` bytes already,
  // starts its hash over with those bytes read back: the caller then opens
  // them for reading (Open's `written`).
  bool ReadsBack(uint32_t ticket, uint64_t have) const { return have > 0 && !HashGoesOn(ticket, have); }
  // Takes `file` over (open for appending; invalid: nothing to write) for the
  // bytes of `ticket` fed from now on; it holds `have` bytes already. A
  // hashed file's hash goes on from the bytes fed before when it has begun
  // this session (an Open of it, and no Finish since) and the file is not
  // empty; otherwise it starts over with the `have` bytes `written` holds,
  // read back by the hashing thread (then closed). The threads start with
  // the first request.
  void Open(uint32_t ticket, platform::OpenFile file, Hashing hashing, uint64_t have = 0,
            platform::OpenFile written = platform::OpenFile());
  // A hashed file complete on disk, that nothing more is written to: its
  // hash starts over with all its `size` bytes read back from `written`,
  // whatever was fed before. Finish follows.
  void OpenComplete(uint32_t ticket, platform::OpenFile written, uint64_t size);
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
  // facts taken, the hash finished (none unless exactly `size` bytes were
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
  // How the hashing thread takes a file's hash up at its Open.
  enum class HashStart : uint8_t {
    kNone,      // not hashed
    kContinue,  // as it stands: the bytes fed before go on being hashed
    kFresh,     // started over, with the part written before read back
  };
  // The requests, one type a kind. Each goes to the writing thread, and all
  // but a close on to the hashing thread.
  struct OpenRequest {
    uint32_t ticket = 0;
    HashStart hash = HashStart::kNone;
    platform::OpenFile file;     // for the writer
    platform::OpenFile written;  // for the hasher: its first `read_back` bytes start the hash
    uint64_t read_back = 0;
  };
  struct DataRequest {
    uint32_t ticket = 0;
    uint32_t block = 0;  // holds the bytes
    size_t size = 0;
  };
  struct TruncateRequest {
    uint32_t ticket = 0;
  };
  struct CloseRequest {
    uint32_t ticket = 0;
  };
  struct FinishRequest {
    uint32_t ticket = 0;
    uint64_t size = 0;  // the file's
    // From the writer to the hasher: how the writing ended.
    bool written = true;
    platform::EntryFacts facts;
  };
  using WriteRequest = std::variant<OpenRequest, DataRequest, TruncateRequest, CloseRequest, FinishRequest>;
  using HashRequest = std::variant<OpenRequest, DataRequest, TruncateRequest, FinishRequest>;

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

  bool HashGoesOn(uint32_t ticket, uint64_t have) const { return have > 0 && hash_begun_.count(ticket) > 0; }
  // Under the lock.
  void Push(WriteRequest request, bool announce);
  bool AppendToLast(uint32_t ticket, const char* data, size_t size);
  // Under the lock: the writer is woken for bunches of pieces and ends of
  // files, not for each.
  bool AnnounceBytes(size_t size);
  bool AnnounceFinish();
  void WakeWriter();

  void RunWriter();
  void RunHasher();
  // Each stage works through what was queued for it at once, a handler a
  // kind; the writer hands each request on to the hasher, which gives the
  // blocks back and hands the results over.
  void Write(OpenRequest& request);
  void Write(DataRequest& request);
  void Write(TruncateRequest& request);
  void Write(CloseRequest& request);
  void Write(FinishRequest& request);
  void Hash(OpenRequest& request);
  void Hash(DataRequest& request);
  void Hash(TruncateRequest& request);
  void Hash(FinishRequest& request);
  void StartHash(HashStream& stream);
  void ReadPrefix(HashStream& stream, const platform::OpenFile& prefix, uint64_t bytes);
  // Under the lock: hands results over; true when the owner is to be woken.
  bool TakeOver(std::vector<Result>& results);

  std::function<void()> wake_;
  // Guarded by mutex_: the queues, the pool's free blocks and the results.
  mutable std::mutex mutex_;
  std::condition_variable write_work_;
  std::condition_variable hash_work_;
  std::deque<WriteRequest> write_queue_;
  std::deque<HashRequest> hash_queue_;
  BlockPool pool_;
  bool starved_ = false;          // Feed refused a piece since room last came free
  size_t unannounced_bytes_ = 0;  // fed since the writer was last woken
  size_t unannounced_blocks_ = 0;
  size_t unannounced_finishes_ = 0;
  std::vector<Result> results_;
  std::atomic<bool> has_results_{false};
  std::atomic<bool> stopping_{false};
  // The filling thread's own: the hashed files opened since their last Finish.
  std::unordered_set<uint32_t> hash_begun_;
  // The writing thread's own.
  std::unordered_map<uint32_t, WriteStream> write_streams_;
  std::vector<Result> write_results_;
  // The hashing thread's own.
  std::unordered_map<uint32_t, HashStream> hash_streams_;
  std::vector<std::unique_ptr<Sha256Hasher>> spare_hashers_;
  std::vector<Result> hash_results_;
  std::unique_ptr<char[]> read_buffer_;
  std::thread writer_;
  std::thread hasher_;
};

}  // namespace engine
