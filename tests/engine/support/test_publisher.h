#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A small publisher on 127.0.0.1 for the engine's tests: the repository
// answer at POST /repo, and each file at GET /files/<name> with range
// requests and the faults a test asks for.
class TestPublisher {
 public:
  struct File {
    std::string name;         // unique; also the path in the list unless `path` is set
    std::string path;         // the listed path ("" = name)
    std::string content;      // as installed
    bool compressed = false;  // stored zlib-compressed
    bool launcher = false;    // listed in launcher_version_info
    int fail_first = 0;       // the first n requests answer `fail_status`
    int fail_status = 500;
    bool cut_first = false;       // the first request sends half of the body and drops the connection
    bool wrong_bytes = false;     // serves other bytes of the right length
    size_t bytes_per_second = 0;  // throttle (0: none)
    std::string redirect_to;      // listed as a redirect to this address ("" = none)
    uint64_t listed_size = 0;     // listed with this many bytes, stored and installed (0: its own sizes)
  };

  TestPublisher();
  // Served over https with this certificate and key (PEM files).
  TestPublisher(const std::string& certificate_path, const std::string& key_path);
  ~TestPublisher();

  void Add(File file);
  std::string RepoUrl() const;
  std::string FileUrl(const std::string& name) const;
  // An address of the publisher that redirects to `target`.
  std::string RedirectUrl(const std::string& target) const;
  // The repository answer as served; SetAnswer replaces it.
  std::string Answer() const;
  void SetAnswer(std::string answer);
  // From now on the repository takes requests and never answers them.
  void HoldRepository() { hold_repository_ = true; }
  // The next `count` repository requests are answered with `status`.
  void FailRepository(int count, int status);
  int RepositoryRequests() const;

  int Requests(const std::string& name) const;
  std::vector<std::string> Ranges(const std::string& name) const;  // "" for a request without one
  std::string LastRepoBody() const;

  static std::string Sha256Hex(const std::string& bytes);
  static std::string Compress(const std::string& bytes);

 private:
  void Serve();
  std::string Stored(const File& file) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string scheme_ = "http";
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  std::vector<std::string> order_;
  std::map<std::string, int> requests_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::string answer_override_;
  std::string last_repo_body_;
  int repository_requests_ = 0;
  int repository_failures_left_ = 0;
  int repository_failure_status_ = 500;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hold_repository_{false};
};
