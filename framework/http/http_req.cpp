#include "framework/http/http_req.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "framework/http/transfer_calls.h"
#include "framework/log/logger.h"
#include "platform/clock.h"
#include "platform/process_ids.h"

namespace korlan_vexa {

using namespace http_util;

namespace {

constexpr char kWebProtocols[] = "http,https";
constexpr int kTemporaryAttempts = 100;

// The regular file a download into `path` replaces through a temporary file:
// `path` itself, or a link's target. Nothing when the download must write
// `path` directly: a device or pipe (renaming over it would replace the
// device), a link to nothing (the file is made where it points), or a path
// that cannot be looked at.
std::optional<std::string> DownloadTarget(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    if (fs::is_symlink(fs::symlink_status(path, error))) return std::nullopt;
    return path;
  }
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path resolved = fs::canonical(path, error);
  if (error) return std::nullopt;
  return resolved.string();
}

// A file that is replaced keeps its permission bits, as it did when it was
// written over in place.
void KeepPermissions(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(from, error);
  if (!error && fs::is_regular_file(status)) fs::permissions(to, status.permissions(), error);
}

// A new file takes the umask's mode, but never lets other users write into
// what the program later reads (a replaced file then keeps its own mode).
void NeverWritableByOthers(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::permissions(path, fs::perms::others_write, fs::perm_options::remove, error);
}

// Makes room for `more` bytes of an answer, doubling as a string does until
// the next doubling would pass half the limit, then straight to the limit:
// an answer near its limit never holds twice the limit. False when there is
// no memory for it.
bool GrowWithin(std::string& body, size_t more, size_t limit) {
  const size_t needed = body.size() + more;
  if (needed <= body.capacity()) return true;
  size_t wanted = std::max(needed, body.capacity() * 2);
  if (wanted > limit / 2) wanted = std::max(needed, limit);
  try {
    body.reserve(wanted);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

// One handle of the transfer library with the header list it points to,
// both released when it goes.
class http_req::transfer {
 public:
  explicit transfer(const TransferCallTable* calls) : calls_(calls) {
    if (calls_ != nullptr) handle_ = calls_->easy_init();
  }
  ~transfer() {
    if (handle_ != nullptr) calls_->easy_cleanup(handle_);
    if (headers_ != nullptr) calls_->slist_free_all(headers_);
  }
  transfer(const transfer&) = delete;
  transfer& operator=(const transfer&) = delete;

  bool made() const { return handle_ != nullptr; }
  void Set(CURLoption option, long value) { calls_->setopt_long(handle_, option, value); }
  void SetOffset(CURLoption option, curl_off_t value) { calls_->setopt_offset(handle_, option, value); }
  void SetPointer(CURLoption option, const void* value) { calls_->setopt_pointer(handle_, option, value); }
  void SetWriteFunction(curl_write_callback function) { calls_->setopt_write_function(handle_, function); }
  void SetProgressFunction(curl_xferinfo_callback function) { calls_->setopt_progress_function(handle_, function); }
  // A line the library cannot add is dropped; the list stays as it was.
  void AddHeader(const std::string& line) {
    if (curl_slist* appended = calls_->slist_append(headers_, line.c_str())) headers_ = appended;
  }
  void UseHeaders() {
    if (headers_ != nullptr) SetPointer(CURLOPT_HTTPHEADER, headers_);
  }
  CURLcode Perform() { return calls_->easy_perform(handle_); }
  bool Status(long& status) { return calls_->getinfo_long(handle_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK; }

 private:
  const TransferCallTable* calls_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

namespace {

int OnProgress(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

}  // namespace

http_req::http_req() : creator_thread(platform::CurrentThreadId()) {}

http_req::~http_req() {
  CloseFile();
  DiscardTemporary();
}

void http_req::SetUrl(const std::string& new_url) {
  if (!Usable()) return;
  if (new_url.empty()) {
    res.error = kHttpEmptyArgument;
    return;
  }
  url = new_url;
}

void http_req::SetPostBody(const std::string& body) {
  if (!Usable()) return;
  if (body.empty()) {
    res.error = kHttpEmptyArgument;
    return;
  }
  post_body_ = body;
}

void http_req::AddHeader(const std::string& line) {
  if (!Usable()) return;
  if (line.empty()) {
    res.error = kHttpEmptyArgument;
    return;
  }
  headers.push_back(line);
}

void http_req::WriteToMemory() {
  if (!Usable()) return;
  body_target_ = BodyTarget::kMemory;
}

void http_req::WriteToFile(const std::string& path) {
  if (!Usable()) return;
  if (path.empty()) {
    res.error = kHttpEmptyArgument;
    return;
  }
  DiscardTemporary();
  const std::optional<std::string> target = DownloadTarget(path);
  const bool opened = target ? OpenTemporaryBeside(*target) : OpenFile(path);
  if (!opened) {
    res.error = kHttpFileNotOpened;
    return;
  }
  body_target_ = BodyTarget::kFile;
}

void http_req::SetCallback(http_callback callable) {
  if (!Usable()) return;
  if (!callable) {
    res.error = kHttpEmptyArgument;
    return;
  }
  on_done = std::move(callable);
}

void http_req::SetFollowRedirects(bool follow) {
  if (!Usable()) return;
  follow_redirects_ = follow;
}

void http_req::SetAnswerLimit(size_t max_bytes) {
  if (!Usable()) return;
  answer_limit_ = max_bytes;
}

void http_req::BindToOwner(const framework::LifetimeToken& owner) {
  if (!Usable()) return;
  owner_ = owner.Watch();
}

void http_req::Perform(const transfer_limits& limits, const std::atomic<bool>& abort) {
  if (Usable()) Transfer(limits, abort);
  // Bytes still buffered reach the disk only here; a failure now means a
  // truncated file, which must not be reported as a success.
  if (!CloseFile() && Usable()) FailWrite();
  if (!FinishTemporary() && Usable()) FailWrite();
  res.done = true;
  res.end_tick = platform::TickCount();
}

void http_req::Transfer(const transfer_limits& limits, const std::atomic<bool>& abort) {
  transfer handle(TransferCalls());
  if (!handle.made()) {
    res.error = kHttpNoHandle;
    return;
  }
  handle.Set(CURLOPT_HTTPGET, 1L);
  // Urls come from configuration and from servers' answers: none of them may
  // make the library read local files or speak to other kinds of service.
  handle.SetPointer(CURLOPT_PROTOCOLS_STR, kWebProtocols);
  handle.SetPointer(CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  if (follow_redirects_) handle.Set(CURLOPT_FOLLOWLOCATION, 1L);
  handle.SetPointer(CURLOPT_URL, url.c_str());
  if (post_body_) {
    handle.Set(CURLOPT_POST, 1L);
    handle.SetPointer(CURLOPT_COPYPOSTFIELDS, post_body_->c_str());
  }
  for (const std::string& line : headers) handle.AddHeader(line);
  handle.UseHeaders();
  if (body_target_ != BodyTarget::kNone) {
    handle.SetPointer(CURLOPT_WRITEDATA, this);
    handle.SetWriteFunction(&http_req::OnWriteCounted);
  }
  // An announced length above the limit ends the transfer before its body
  // arrives; an answer of unknown length is counted as it arrives. 0 would
  // mean "no limit" to the library.
  if (answer_limit_ != SIZE_MAX && answer_limit_ > 0) {
    handle.SetOffset(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<uint64_t>(answer_limit_, INT64_MAX)));
  }
  // Time-outs on a thread of a multi-threaded program must not use signals.
  handle.Set(CURLOPT_NOSIGNAL, 1L);
  handle.Set(CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  handle.Set(CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second);
  handle.Set(CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  handle.SetProgressFunction(&OnProgress);
  handle.SetPointer(CURLOPT_XFERINFODATA, &abort);
  handle.Set(CURLOPT_NOPROGRESS, 0L);
  RecordResult(handle, handle.Perform());
}

void http_req::RecordResult(transfer& handle, int code) {
  const auto result = static_cast<CURLcode>(code);
  if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && answer_over_limit_)) {
    FailOverLimit();
    return;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    res.error = kHttpTimedOut;
    res.curl_code = CURLE_OPERATION_TIMEDOUT;
    return;
  }
  if (result != CURLE_OK) {
    res.error = kHttpTransferFailed;
    res.curl_code = -static_cast<int32_t>(result);
    return;
  }
  long status = 0;
  if (handle.Status(status)) res.http_code = static_cast<int32_t>(status);
}

void http_req::FailWrite() {
  res.error = kHttpTransferFailed;
  res.curl_code = -static_cast<int32_t>(CURLE_WRITE_ERROR);
  res.http_code = 0;
}

void http_req::FailOverLimit() {
  res.error = kHttpTransferFailed;
  res.curl_code = -static_cast<int32_t>(CURLE_FILESIZE_EXCEEDED);
  res.http_code = 0;
  // Part of an answer is no answer, and the memory it holds goes at once.
  std::string().swap(res.body);
  framework::Logger::Default().LogE(
      "[http_req::Perform]request %d stopped: its answer passed the limit of %zu bytes, %s", res.request_id,
      answer_limit_, url);
}

bool http_req::OpenFile(const std::string& path) {
  CloseFile();
  out_file = std::fopen(path.c_str(), "wb");
  return out_file != nullptr;
}

bool http_req::OpenTemporaryBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = target + ".tmp." + std::to_string(platform::CurrentProcessId()) + ".";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = prefix + std::to_string(counter++);
    // "x": a new file only, never one (or a link) someone placed there.
    out_file = std::fopen(temporary.c_str(), "wbx");
    if (out_file) {
      NeverWritableByOthers(temporary);
      target_path_ = target;
      temporary_path_ = std::move(temporary);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool http_req::FinishTemporary() {
  if (temporary_path_.empty()) return true;
  if (!Usable()) {
    DiscardTemporary();
    return true;
  }
  KeepPermissions(target_path_, temporary_path_);
  if (std::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    DiscardTemporary();
    return false;
  }
  temporary_path_.clear();
  target_path_.clear();
  return true;
}

void http_req::DiscardTemporary() {
  if (temporary_path_.empty()) return;
  CloseFile();
  std::remove(temporary_path_.c_str());
  temporary_path_.clear();
  target_path_.clear();
}

bool http_req::CloseFile() {
  if (!out_file) return true;
  bool closed = std::fclose(out_file) == 0;
  out_file = nullptr;
  return closed;
}

size_t http_req::OnWriteMemory(char* data, size_t size, size_t count, void* body) {
  if (!data || !body || size == 0 || count == 0) return 0;
  try {
    static_cast<std::string*>(body)->append(data, size * count);
  } catch (const std::exception&) {
    return 0;  // out of memory: the transfer fails instead of the worker
  }
  return size * count;
}

size_t http_req::OnWriteFile(char* data, size_t size, size_t count, void* file) {
  if (!data || !file) return 0;
  return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(file));
}

size_t http_req::OnWriteCounted(char* data, size_t size, size_t count, void* request) {
  auto* self = static_cast<http_req*>(request);
  if (!self) return 0;
  const size_t bytes = size * count;
  if (bytes > self->answer_limit_ - self->answer_bytes_) {
    self->answer_over_limit_ = true;
    return 0;
  }
  self->answer_bytes_ += bytes;
  if (self->body_target_ == BodyTarget::kFile) return OnWriteFile(data, size, count, self->out_file);
  if (!GrowWithin(self->res.body, bytes, self->answer_limit_)) return 0;
  return OnWriteMemory(data, size, count, &self->res.body);
}

}  // namespace korlan_vexa
