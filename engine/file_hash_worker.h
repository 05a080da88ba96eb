#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Hashes finished staging files on a thread of its own, so that the
// transfer thread only receives and writes: with SHA-256 on the transfer
// thread, hashing took a third of its time and the download's wall time
// grew by as much. A file is read back while it is still in the page cache.
namespace engine {

class FileHashWorker {
 public:
  struct Result {
    size_t ticket = 0;
    std::string sha256;  // lower-case hex; empty when the file could not be read whole
  };

  // `wake` is called on the worker's thread after each result, to end the
  // owner's wait (it must be safe to call from any thread).
  explicit FileHashWorker(std::function<void()> wake);
  ~FileHashWorker();
  FileHashWorker(const FileHashWorker&) = delete;
  FileHashWorker& operator=(const FileHashWorker&) = delete;

  // Hashes the first `size` bytes of `path`; a file of another size gives an
  // empty digest. The thread starts with the first request.
  void Add(size_t ticket, std::string path, uint64_t size);
  // The results since the last call, in the order they were finished.
  std::vector<Result> TakeResults();
  // Drops what is queued, ends the file being hashed and joins the thread;
  // no result and no wake after it returns.
  void Stop();

 private:
  struct Request {
    size_t ticket;
    std::string path;
    uint64_t size;
  };

  void Run();
  std::string Hash(const Request& request);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Request> queue_;
  std::vector<Result> results_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace engine
