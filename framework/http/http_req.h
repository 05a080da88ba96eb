#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "framework/http/http_res.h"
#include "framework/http/transfer_limits.h"
#include "framework/threading/lifetime_token.h"

namespace korlan_vexa {

// One HTTP request: built on the submitting thread, performed on the runner's
// worker, completed back on the submitting thread. Only one thread touches it
// at a time; ownership travels with the messages between them.
//
// The first error wins: once res.error is set, every setter does nothing and
// the runner refuses the request.
class http_req {
 public:
  http_req();
  ~http_req();
  http_req(const http_req&) = delete;
  http_req& operator=(const http_req&) = delete;

  void SetUrl(const std::string& url);
  // A POST of `body`; the library keeps its own copy of the text.
  void SetPostBody(const std::string& body);
  // Header lines go out in the order they are added.
  void AddHeader(const std::string& line);
  // The response body is collected in res.body.
  void WriteToMemory();
  // The response body goes into the file at `path` (UTF-8). It is written
  // to a new temporary file beside it ("<path>.tmp.<pid>.<n>", created now)
  // that replaces `path` only when the transfer ends with error 0, whatever
  // the HTTP status; otherwise, and when the request is destroyed unperformed,
  // the temporary file is removed and an existing file at `path` stays as it
  // was. A link is followed to its target. A device or pipe at `path` is
  // written directly.
  void WriteToFile(const std::string& path);
  void SetCallback(http_util::http_callback callable);
  // The largest answer the request takes, in bytes of the response body
  // (after content decoding). A longer answer, announced or received, ends
  // the transfer: error 1024, curl_code -63 (the library's "file size
  // exceeded"), an empty body and no file written, with a log line naming the
  // limit. Without it a request takes any size.
  void SetAnswerLimit(size_t max_bytes);
  // Ties the completion to `owner`: when the owner's token is gone by the
  // time the answer is back, the callable is destroyed without being called.
  // The transfer itself still runs.
  void BindToOwner(const framework::LifetimeToken& owner);
  // True when the request is bound to an owner that has gone since. Ask on
  // the owner's thread.
  bool OwnerGone() const { return owner_.has_value() && !owner_->Alive(); }

  // On the worker: runs the transfer and fills res. `abort` is watched while
  // the transfer runs; once it is set the transfer ends (error 1024). Only
  // http and https urls are fetched, and only redirects to them would be
  // followed; any other scheme fails with error 1024.
  void Perform(const transfer_limits& limits, const std::atomic<bool>& abort);

  bool OpenFile(const std::string& path);
  // True when no file was open or it was closed with all its bytes written.
  bool CloseFile();

  // libcurl write functions; each returns the bytes it took, and anything
  // short of the whole chunk fails the transfer.
  static size_t OnWriteMemory(char* data, size_t size, size_t count, void* body);
  static size_t OnWriteFile(char* data, size_t size, size_t count, void* file);
  // Counts the body against the answer limit, then hands it to one of the two
  // above; `request` is the http_req.
  static size_t OnWriteCounted(char* data, size_t size, size_t count, void* request);

  http_util::http_callback on_done;
  http_util::http_res res;
  std::string url;
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  std::FILE* out_file = nullptr;
  int creator_thread = 0;

 private:
  bool Usable() const { return res.error == http_util::kHttpOk; }
  void ApplyLimits(const transfer_limits& limits, const std::atomic<bool>& abort);
  void RecordResult(CURLcode result);
  void FailWrite();
  void FailOverLimit();
  bool OpenTemporaryBeside(const std::string& target);
  // Moves the temporary file into place, or removes it when the transfer
  // failed; false when the move failed.
  bool FinishTemporary();
  void DiscardTemporary();

  std::optional<framework::LifetimeWatch> owner_;
  enum class BodyTarget { kNone, kMemory, kFile };
  BodyTarget body_target_ = BodyTarget::kNone;
  size_t answer_limit_ = SIZE_MAX;
  size_t answer_bytes_ = 0;
  bool answer_over_limit_ = false;
  // The file a download replaces, and the temporary file it is written to
  // meanwhile; both empty while nothing is pending.
  std::string target_path_;
  std::string temporary_path_;
  static int OnProgress(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

}  // namespace korlan_vexa
