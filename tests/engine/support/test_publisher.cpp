/*
 * Runs a local HTTP or HTTPS server in a background thread that answers POST /repo with a JSON
 * listing and serves registered files under /files/, with redirects and faults a test can inject
 * per file or for the repository. Tests register files with Add before the engine asks for the
 * listing; Answer builds that listing from them in the order they were added. Every handler
 * records counts, Range headers and the last repository body under mutex_, which the query methods
 * read under the same lock. The constructor binds, starts listening and waits until running. The
 * destructor sets stopping_ so held or streaming requests give up before the server stops.
 */
#include "engine/support/test_publisher.h"

#include <httplib.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cctype>
#include <chrono>

TestPublisher::TestPublisher() : server_(std::make_unique<httplib::Server>()) { Serve(); }

TestPublisher::TestPublisher(const std::string& certificate_path, const std::string& key_path)
    : server_(std::make_unique<httplib::SSLServer>(certificate_path.c_str(), key_path.c_str())), scheme_("https") {
  Serve();
}

void TestPublisher::Serve() {
  // Failed requests still count and record their body; the lock is released before the hold loop
  // so test queries and other handlers are not blocked while a request is held.
  server_->Post("/repo", [this](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_repo_body_ = request.body;
      ++repository_requests_;
      if (repository_failures_left_ > 0) {
        --repository_failures_left_;
        response.status = repository_failure_status_;
        return;
      }
    }
    while (hold_repository_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Answer locks mutex_ itself, so it must be called outside the block above; calling it while
    // holding the lock would deadlock.
    response.set_content(Answer(), "application/json");
  });
  server_->Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
    // RedirectUrl percent-escapes the target so it arrives here as one query value.
    response.set_redirect(request.get_param_value("to"));
  });
  server_->Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
    // The pattern takes everything after /files/, so a name may contain slashes.
    const std::string name = request.matches[1];
    File file;
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = files_.find(name);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      file = found->second;
      // The count is per name, starts at 1 and includes failed attempts: with fail_first 2,
      // requests 1 and 2 get fail_status and request 3 is served.
      count = ++requests_[name];
      // An empty string stands for a request without Range, so the list stays aligned with the
      // request order.
      ranges_[name].push_back(request.has_header("Range") ? request.get_header_value("Range") : "");
    }
    if (count <= file.fail_first) {
      response.status = file.fail_status;
      response.set_content("failure", "text/plain");
      return;
    }
    std::string body = Stored(file);
    // XOR with a nonzero constant changes every byte but keeps the length, so a size check passes
    // and a hash check fails.
    if (file.wrong_bytes) {
      for (char& c : body) c = static_cast<char>(c ^ 0x5A);
    }
    // The server library answers a range request from the provider below.
    if (request.has_header("Range")) {
      const std::string range = request.get_header_value("Range");  // "bytes=N-"
      // substr(6) skips "bytes=" and stoull stops at the '-'. A start at or past the end gets 416,
      // because the provider would have nothing to send; for a 1000-byte body, "bytes=1000-" is
      // refused.
      if (std::stoull(range.substr(6)) >= body.size()) {
        response.status = 416;
        return;
      }
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    // Only the first attempt after the fail_first failures is cut; with fail_first 1, the second
    // request is cut.
    const bool cut = file.cut_first && count == file.fail_first + 1;
    const size_t rate = file.bytes_per_second;
    response.set_content_provider(shared->size(), "application/octet-stream",
                                  [this, shared, cut, rate](size_t at, size_t length, httplib::DataSink& sink) {
                                    if (stopping_) return false;
                                    // Once half the body has gone, returning false drops the
                                    // connection, so the client sees a short body.
                                    if (cut && at >= shared->size() / 2) return false;
                                    size_t chunk =
                                        std::min<size_t>(length, rate > 0 ? std::max<size_t>(rate / 20, 1) : 64 * 1024);
                                    // Clips the chunk so that exactly size/2 bytes go out before
                                    // the cut.
                                    if (cut) chunk = std::min(chunk, shared->size() / 2 - at);
                                    if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    return sink.write(shared->data() + at, chunk);
                                  });
  });
  // Binding before listening fixes port_ before the constructor returns, so the URL methods can
  // use it at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The constructor then spins until the listener runs, so a test may send requests right after
  // construction.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestPublisher::~TestPublisher() {
  // Set before stop so a held repository request and any running content provider return, letting
  // stop and join finish.
  stopping_ = true;
  server_->stop();
  thread_.join();
}

void TestPublisher::Add(File file) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answer walks order_, so adding a name again replaces its File in files_ but appends the name
  // once more.
  order_.push_back(file.name);
  files_[file.name] = std::move(file);
}

std::string TestPublisher::RepoUrl() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/repo"; }

std::string TestPublisher::FileUrl(const std::string& name) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/files/" + name;
}

std::string TestPublisher::RedirectUrl(const std::string& target) const {
  std::string escaped;
  for (char c : target) {
    static const char kHex[] = "0123456789ABCDEF";
    // Only letters and digits pass; anything else becomes %XX in uppercase hex, so ':' becomes
    // "%3A".
    if (std::isalnum(static_cast<unsigned char>(c))) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[static_cast<unsigned char>(c) >> 4];
      escaped += kHex[c & 15];
    }
  }
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/redirect?to=" + escaped;
}

std::string TestPublisher::Stored(const File& file) const {
  // Compressed files are served compressed, while their hash and uncompressed size come from
  // content.
  return file.compressed ? Compress(file.content) : file.content;
}

std::string TestPublisher::Answer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A non-empty override set by SetAnswer replaces the whole body; an empty string brings back the
  // generated one.
  if (!answer_override_.empty()) return answer_override_;
  Json::Value game(Json::arrayValue), launcher(Json::arrayValue);
  for (const std::string& name : order_) {
    const File& file = files_.at(name);
    Json::Value element;
    element["path"] = file.path.empty() ? file.name : file.path;
    element["url"] = file.redirect_to.empty() ? FileUrl(file.name) : RedirectUrl(file.redirect_to);
    // Hashes the installed content, not the served bytes, so wrong_bytes and compression do not
    // change it.
    element["sha256"] = Sha256Hex(file.content);
    element["compressed"] = file.compressed;
    // A nonzero listed_size replaces both sizes, whatever the stored and installed lengths are.
    element["repository_size"] = Json::UInt64(file.listed_size != 0 ? file.listed_size : Stored(file).size());
    element["repository_uncompress_size"] =
        Json::UInt64(file.listed_size != 0 ? file.listed_size : file.content.size());
    (file.launcher ? launcher : game).append(element);
  }
  Json::StreamWriterBuilder writer;
  // The file lists are written as compact JSON strings and set as string values of cos_repo_files,
  // not as nested arrays.
  writer["indentation"] = "";
  Json::Value root;
  root["result"]["error_code"] = 0;
  root["version_info"]["game_id"] = "55555";
  root["version_info"]["branch_id"] = "1";
  root["version_info"]["version_id"] = "1.0";
  root["version_info"]["cos_repo_files"] = Json::writeString(writer, game);
  root["launcher_version_info"]["cos_repo_files"] = Json::writeString(writer, launcher);
  return Json::writeString(writer, root);
}

void TestPublisher::SetAnswer(std::string answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_override_ = std::move(answer);
}

int TestPublisher::Requests(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = requests_.find(name);
  return found == requests_.end() ? 0 : found->second;
}

std::vector<std::string> TestPublisher::Ranges(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = ranges_.find(name);
  return found == ranges_.end() ? std::vector<std::string>() : found->second;
}

void TestPublisher::FailRepository(int count, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  repository_failures_left_ = count;
  repository_failure_status_ = status;
}

int TestPublisher::RepositoryRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return repository_requests_;
}

std::string TestPublisher::LastRepoBody() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_repo_body_;
}

// One-shot SHA-256; length comes back as 32, giving 64 lowercase hex characters.
std::string TestPublisher::Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string TestPublisher::Compress(const std::string& bytes) {
  // compressBound is the worst-case output size; compress2 at level 6 updates size to the real
  // length, and resize trims to it.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6);
  out.resize(size);
  return out;
}
