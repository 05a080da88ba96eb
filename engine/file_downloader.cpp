#include "engine/file_downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/file_hash_worker.h"
#include "engine/host_services.h"
#include "engine/sha256_hasher.h"
#include "engine/speed_limiter.h"

namespace engine {

namespace {

constexpr std::chrono::milliseconds kFirstRetryDelay{250};
constexpr long kReceiveBufferBytes = 128 * 1024;

bool StartsWithNoCase(const char* text, size_t length, std::string_view prefix) {
  if (length < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The first byte position of a "Content-Range: bytes X-Y/Z" line, or -1.
int64_t ContentRangeStart(const char* line, size_t length) {
  constexpr std::string_view kPrefix = "content-range:";
  if (!StartsWithNoCase(line, length, kPrefix)) return -1;
  std::string_view rest(line + kPrefix.size(), length - kPrefix.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!StartsWithNoCase(rest.data(), rest.size(), "bytes ")) return -1;
  rest.remove_prefix(6);
  int64_t start = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 18) {
    start = start * 10 + (rest[digits] - '0');
    ++digits;
  }
  return digits > 0 && digits < rest.size() && rest[digits] == '-' ? start : -1;
}

}  // namespace

std::string StagingKey(const FileEntry& entry) {
  Sha256Hasher hasher;
  const std::string identity = std::string(entry.root == FileRoot::kGame ? "game" : "launcher") + '\n' + entry.path +
                               '\n' + entry.url + '\n' + entry.sha256 + '\n' + std::to_string(entry.size) + '\n' +
                               (entry.compressed ? "z" : "p");
  hasher.Update(identity.data(), identity.size());
  return hasher.FinishHex().substr(0, 40);
}

SteadyClock::duration RetryDelay(int attempt) {
  const int doublings = std::clamp(attempt - 2, 0, 4);
  return kFirstRetryDelay * (1 << doublings);
}

struct FileDownloader::Job {
  const FileEntry* entry = nullptr;
  size_t index = 0;  // in the list, and so in jobs_
  std::string partial_name;
  std::string done_name;
  uint64_t have = 0;           // bytes in the partial file
  bool length_known = false;  // `have` was read from the disk once, and is counted since
  bool hashing = false;       // complete, its SHA-256 being checked
  bool done = false;
  int failures = 0;  // failed attempts counted against the file since it last got bytes
  SteadyClock::time_point not_before{};
  size_t server = 0;  // the server it waits for: its address's, or its redirect's
  SteadyClock::time_point attempt_start{};
  bool got_bytes = false;  // in this attempt
  bool is_try = false;     // this attempt is the try of `try_server`, which is in trouble
  size_t try_server = 0;
  // A failure that nothing has shown to be the file's or the server's yet;
  // it is judged when the file is due again.
  bool judging = false;
  SteadyClock::time_point failed_at{};
  ErrorCode failure_error = kErrorNone;
  std::string failure_why;
  std::FILE* file = nullptr;
  CURL* easy = nullptr;
  bool held = false;  // its write callback asked libcurl to pause it
  bool response_checked = false;
  int64_t range_start = -1;
  bool range_mismatch = false;
  bool oversize = false;
  bool write_failed = false;
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfers* owner = nullptr;
};

// The state of one Run.
class FileDownloader::Transfers {
 public:
  Transfers(FileDownloader& downloader)
      : d_(downloader), hash_worker_([this] { curl_multi_wakeup(multi_); }) {}
  ~Transfers() {
    Abort();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  DownloadOutcome Run();

  size_t Deliver(Job& job, const char* data, size_t size);
  void NoteHeader(Job& job, const char* line, size_t length);

 private:
  bool Prepare();
  void Loop();
  void StartDue(SteadyClock::time_point now);
  bool Judge(Job& job, SteadyClock::time_point now);
  void Start(Job& job, SteadyClock::time_point now);
  void TakePartialLength(Job& job);
  void ReadMessages();
  void Finished(Job& job, CURLcode code);
  void Complete(Job& job);
  void CheckHashes();
  void Keep(Job& job);
  void Retry(Job& job, ErrorCode error, const std::string& why, bool was_try);
  bool CountFailure(Job& job, ErrorCode error, const std::string& why);
  void Restart(Job& job);
  void ReleaseHeld();
  void Fail(ErrorCode error, std::string why);
  void Abort();
  void Report(SteadyClock::time_point now, bool force);
  bool AllDone() const;

  FileDownloader& d_;
  std::vector<std::unique_ptr<Job>> jobs_;
  CURLM* multi_ = nullptr;
  SpeedLimiter limiter_;
  ProgressMeter meter_;
  uint64_t finished_ = 0;
  uint64_t total_ = 0;
  int active_ = 0;
  bool was_paused_ = false;
  DownloadOutcome outcome_;
  // Its wake uses multi_: Abort stops it before multi_ goes.
  FileHashWorker hash_worker_;
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<FileDownloader::Job*>(user);
  return job->owner->Deliver(*job, data, size * count);
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<FileDownloader::Job*>(user);
  job->owner->NoteHeader(*job, data, size * count);
  return size * count;
}

}  // namespace

FileDownloader::FileDownloader(const std::vector<FileEntry>& files, const std::vector<bool>& installed,
                               const StagingFolder& staging, const NetworkSettings& network, ServerHealth& health,
                               SessionControl& control, ProgressFunction progress)
    : files_(files),
      installed_(installed),
      staging_(staging),
      network_(network),
      health_(health),
      control_(control),
      progress_(std::move(progress)) {}

DownloadOutcome FileDownloader::Run() {
  Transfers transfers(*this);
  return transfers.Run();
}

DownloadOutcome FileDownloader::Transfers::Run() {
  if (Prepare()) Loop();
  Abort();
  return outcome_;
}

bool FileDownloader::Transfers::Prepare() {
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    Fail(kErrorInternal, "no transfer handle");
    return false;
  }
  for (const FileEntry& entry : d_.files_) {
    auto job = std::make_unique<Job>();
    job->entry = &entry;
    job->index = jobs_.size();
    job->owner = this;
    job->server = d_.health_.Find(entry.url);
    const std::string key = StagingKey(entry);
    job->partial_name = key + ".part";
    job->done_name = key + ".done";
    total_ += entry.size;
    const bool installed = job->index < d_.installed_.size() && d_.installed_[job->index];
    if (installed || d_.staging_.HasComplete(job->done_name, entry.size)) {
      job->done = true;
      job->have = entry.size;
      finished_ += entry.size;
    }
    jobs_.push_back(std::move(job));
  }
  return true;
}

bool FileDownloader::Transfers::AllDone() const {
  return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->done; });
}

void FileDownloader::Transfers::Loop() {
  Report(SteadyClock::now(), true);
  while (outcome_.error == kErrorNone) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (d_.control_.stop.load()) {
      outcome_.stopped = true;
      return;
    }
    const bool paused = d_.control_.paused.load();
    if (was_paused_ && !paused) d_.health_.Resumed(now);
    was_paused_ = paused;
    limiter_.SetLimit(d_.control_.speed_limit_kbps.load(), now);
    limiter_.Refill(now);
    ReleaseHeld();
    if (!d_.control_.paused.load()) StartDue(now);
    int running = 0;
    curl_multi_perform(multi_, &running);
    ReadMessages();
    CheckHashes();
    if (outcome_.error != kErrorNone) return;
    if (AllDone()) break;
    // Slots freed just now are filled before waiting: a new transfer makes
    // libcurl's wait return at once instead of after the whole interval.
    if (!d_.control_.paused.load()) StartDue(SteadyClock::now());
    Report(SteadyClock::now(), false);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min<SteadyClock::duration>(kControlInterval, limiter_.TimeUntilAvailable()));
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
  }
  Report(SteadyClock::now(), true);
}

void FileDownloader::Transfers::StartDue(SteadyClock::time_point now) {
  for (auto& job : jobs_) {
    if (active_ >= kParallelTransfers || outcome_.error != kErrorNone) return;
    if (job->done || job->hashing || job->easy != nullptr || job->not_before > now) continue;
    if (!job->length_known) TakePartialLength(*job);
    if (job->have == job->entry->size) {
      Complete(*job);
      continue;
    }
    if (job->judging && !Judge(*job, now)) continue;
    const bool in_trouble = d_.health_.InTrouble(job->server);
    if (!d_.health_.MayStart(job->server, job->index, now)) continue;
    job->is_try = in_trouble;
    job->try_server = job->server;
    Start(*job, now);
  }
}

// Whether the file may start again: a failure is its own when another
// transfer got bytes from the server after it; counting it may end the run.
bool FileDownloader::Transfers::Judge(Job& job, SteadyClock::time_point now) {
  job.judging = false;
  ServerHealth& health = d_.health_;
  // Gone away meanwhile: the try decides for every file of the server.
  if (health.InTrouble(job.server)) return true;
  if (health.AnsweredOthersSince(job.server, job.index, job.failed_at)) {
    return CountFailure(job, job.failure_error, job.failure_why);
  }
  if (health.Failed(job.server, job.failure_error, job.failure_why, false, now) == ServerHealth::Verdict::kGiveUp) {
    Fail(health.FirstError(job.server), health.GiveUpReason(job.server, now));
    return false;
  }
  return true;
}

void FileDownloader::Transfers::TakePartialLength(Job& job) {
  const uint64_t length = d_.staging_.ContinuableLength(job.partial_name);
  // Longer than the file can be: it starts afresh (opened for writing anew).
  job.have = length <= job.entry->size ? length : 0;
  job.length_known = true;
  finished_ += job.have;
}

void FileDownloader::Transfers::Start(Job& job, SteadyClock::time_point now) {
  d_.health_.Contacted(job.server, now);
  job.attempt_start = now;
  job.got_bytes = false;
  job.file = d_.staging_.OpenPartial(job.partial_name, job.have > 0);
  job.easy = job.file != nullptr ? curl_easy_init() : nullptr;
  if (job.easy == nullptr) {
    Fail(job.file == nullptr ? kErrorDiskWrite : kErrorInternal, "cannot start the transfer of " + job.entry->path);
    return;
  }
  job.held = job.response_checked = job.range_mismatch = job.oversize = job.write_failed = false;
  job.range_start = -1;
  job.error_buffer[0] = 0;
  ApplyNetworkOptions(job.easy, d_.network_, job.entry->url, job.error_buffer);
  curl_easy_setopt(job.easy, CURLOPT_PRIVATE, &job);
  curl_easy_setopt(job.easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(job.easy, CURLOPT_WRITEDATA, &job);
  curl_easy_setopt(job.easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(job.easy, CURLOPT_HEADERDATA, &job);
  curl_easy_setopt(job.easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  const std::string range = std::to_string(job.have) + "-";
  if (job.have > 0) curl_easy_setopt(job.easy, CURLOPT_RANGE, range.c_str());
  if (curl_multi_add_handle(multi_, job.easy) != CURLM_OK) {
    Fail(kErrorInternal, "cannot add the transfer of " + job.entry->path);
    return;
  }
  ++active_;
}

void FileDownloader::Transfers::NoteHeader(Job& job, const char* line, size_t length) {
  // Every response of a redirect chain starts with its status line.
  if (StartsWithNoCase(line, length, "http/")) job.range_start = -1;
  const int64_t start = ContentRangeStart(line, length);
  if (start >= 0) job.range_start = start;
}

size_t FileDownloader::Transfers::Deliver(Job& job, const char* data, size_t size) {
  if (d_.control_.paused.load() || !limiter_.MayTake()) {
    job.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!job.response_checked) {
    job.response_checked = true;
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    if (job.have > 0 && status == 206 && job.range_start != static_cast<int64_t>(job.have)) {
      job.range_mismatch = true;
      return 0;
    }
    // A server that ignores the range sends the whole file again.
    if (job.have > 0 && status != 206) Restart(job);
    long redirects = 0;
    const char* effective = nullptr;
    curl_easy_getinfo(job.easy, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (redirects > 0 && effective != nullptr) job.server = d_.health_.Find(effective);
  }
  if (job.write_failed) return 0;
  if (size > job.entry->size - job.have) {
    job.oversize = true;
    return 0;
  }
  if (std::fwrite(data, 1, size, job.file) != size) {
    job.write_failed = true;
    return 0;
  }
  job.have += size;
  job.got_bytes = true;
  finished_ += size;
  limiter_.Take(size);
  d_.health_.Answered(job.server, job.index, SteadyClock::now());
  return size;
}

void FileDownloader::Transfers::Restart(Job& job) {
  finished_ -= job.have;
  job.have = 0;
  if (job.file != nullptr) {
    if (!platform::EmptyStream(job.file)) job.write_failed = true;
  } else {
    d_.staging_.Remove(job.partial_name);
  }
}

void FileDownloader::Transfers::ReleaseHeld() {
  if (d_.control_.paused.load()) return;
  if (!limiter_.MayRelease()) return;
  for (auto& job : jobs_) {
    if (!limiter_.MayTake()) return;
    if (job->easy == nullptr || !job->held) continue;
    job->held = false;
    curl_easy_pause(job->easy, CURLPAUSE_CONT);
  }
}

void FileDownloader::Transfers::ReadMessages() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Job* job = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &job);
    if (job != nullptr) Finished(*job, message->data.result);
  }
}

void FileDownloader::Transfers::Finished(Job& job, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
  const std::string reason = FailureReason(d_.network_, code, job.error_buffer);
  const std::string refused_redirect = RefusedRedirect(job.easy, code);
  const char* effective = nullptr;
  curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string failed_at = effective != nullptr ? effective : job.entry->url;
  curl_multi_remove_handle(multi_, job.easy);
  curl_easy_cleanup(job.easy);
  job.easy = nullptr;
  --active_;
  const bool was_try = job.is_try && d_.health_.EndTry(job.try_server, job.index);
  job.is_try = false;
  const bool closed = job.file != nullptr && std::fclose(job.file) == 0;
  job.file = nullptr;
  const std::string& path = job.entry->path;
  if (job.write_failed || !closed) return Fail(kErrorDiskWrite, "cannot write the staging file of " + path);
  if (job.oversize) {
    Restart(job);
    return Fail(kErrorVerification, "more bytes than listed for " + path);
  }
  if (!refused_redirect.empty()) {
    return Fail(kErrorRedirectRefused, "redirect from " + job.entry->url + " to " + refused_redirect + " refused");
  }
  if (job.range_mismatch) {
    Restart(job);
    return Retry(job, kErrorTransfer, "range answer does not continue " + path, was_try);
  }
  if (code == CURLE_OK) {
    if (job.have == job.entry->size) return Complete(job);
    return Retry(job, kErrorTransfer, "transfer ended short of the listed size for " + path, was_try);
  }
  if (code == CURLE_HTTP_RETURNED_ERROR && status == 416) {
    Restart(job);
    return Retry(job, kErrorHttpStatus, "range refused for " + path, was_try);
  }
  const ErrorCode error = code == CURLE_HTTP_RETURNED_ERROR ? kErrorHttpStatus : kErrorTransfer;
  const std::string why = path + ": " + reason + " (HTTP status " + std::to_string(status) + ")";
  if (!IsTransientFailure(code, status)) return Fail(error, why);
  // The server that did not answer: the redirect's when there was one.
  job.server = d_.health_.Find(failed_at);
  Retry(job, error, why, was_try);
}

void FileDownloader::Transfers::Complete(Job& job) {
  if (job.entry->size == 0) {
    // An empty file needs no transfer, and so has no partial file yet.
    std::FILE* empty = d_.staging_.OpenPartial(job.partial_name, false);
    if (empty == nullptr || std::fclose(empty) != 0) {
      return Fail(kErrorDiskWrite, "cannot write the staging file of " + job.entry->path);
    }
  }
  // A compressed file is checked as it is inflated at installation.
  if (job.entry->compressed) return Keep(job);
  job.hashing = true;
  hash_worker_.Add(job.index, d_.staging_.path() + "/" + job.partial_name, job.entry->size);
}

void FileDownloader::Transfers::CheckHashes() {
  for (const FileHashWorker::Result& result : hash_worker_.TakeResults()) {
    Job& job = *jobs_[result.ticket];
    job.hashing = false;
    if (result.sha256 != job.entry->sha256) {
      Restart(job);
      job.length_known = true;
      return Fail(kErrorVerification, "SHA-256 differs from the listed one for " + job.entry->path);
    }
    Keep(job);
    if (outcome_.error != kErrorNone) return;
  }
}

void FileDownloader::Transfers::Keep(Job& job) {
  if (!d_.staging_.Rename(job.partial_name, job.done_name)) {
    return Fail(kErrorDiskWrite, "cannot keep the staging file of " + job.entry->path);
  }
  job.done = true;
}

void FileDownloader::Transfers::Retry(Job& job, ErrorCode error, const std::string& why, bool was_try) {
  const SteadyClock::time_point now = SteadyClock::now();
  ServerHealth& health = d_.health_;
  health.Contacted(job.server, job.attempt_start);
  // Bytes came before the failure: the server works, the attempt did not.
  if (job.got_bytes) {
    job.failures = 0;
    if (CountFailure(job, error, why)) job.not_before = now + RetryDelay(job.failures + 1);
    return;
  }
  was_try = was_try && job.try_server == job.server;
  if (was_try || health.InTrouble(job.server)) {
    if (health.Failed(job.server, error, why, was_try, now) == ServerHealth::Verdict::kGiveUp) {
      return Fail(health.FirstError(job.server), health.GiveUpReason(job.server, now));
    }
    job.not_before = now;
    return;
  }
  job.judging = true;
  job.failed_at = now;
  job.failure_error = error;
  job.failure_why = why;
  // Long enough to see other transfers get bytes; the last attempt's verdict
  // is not put off longer than the attempts before it were.
  job.not_before = now + RetryDelay(std::min(job.failures + 2, kMaxAttempts));
}

bool FileDownloader::Transfers::CountFailure(Job& job, ErrorCode error, const std::string& why) {
  ++job.failures;
  if (job.failures >= kMaxAttempts) {
    Fail(error, why + " after " + std::to_string(job.failures) + " attempts");
    return false;
  }
  LogTrace("transfer of " + job.entry->path + " failed (" + why + "), trying again");
  return true;
}

void FileDownloader::Transfers::Fail(ErrorCode error, std::string why) {
  if (outcome_.error != kErrorNone) return;
  outcome_.error = error;
  outcome_.why = std::move(why);
}

void FileDownloader::Transfers::Abort() {
  hash_worker_.Stop();
  for (auto& job : jobs_) {
    if (job->easy != nullptr) {
      curl_multi_remove_handle(multi_, job->easy);
      curl_easy_cleanup(job->easy);
      job->easy = nullptr;
      --active_;
    }
    if (job->file != nullptr) {
      std::fclose(job->file);
      job->file = nullptr;
    }
  }
}

void FileDownloader::Transfers::Report(SteadyClock::time_point now, bool force) {
  if (!force && !meter_.Due(now)) return;
  if (d_.progress_) d_.progress_(meter_.Sample(now, finished_, total_));
}

}  // namespace engine
