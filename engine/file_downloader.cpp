#include "engine/file_downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/host_services.h"
#include "engine/received_file_worker.h"
#include "engine/speed_limiter.h"
#include "engine/transfer_pace.h"
#include "engine/verified_record.h"
#include "platform/ascii_case.h"

namespace engine {

namespace {

constexpr long kReceiveBufferBytes = 128 * 1024;
constexpr long kLeastReceiveBufferBytes = 1024;  // libcurl's least
// Room for the rest of a file at least this large is set aside on the disk
// when its transfer starts: writing into reserved room costs the file system
// about a third less than finding room for each piece (a small file is one
// piece anyway).
constexpr uint64_t kReserveFromBytes = 1 << 20;

// The first byte position of a "Content-Range: bytes X-Y/Z" line, or -1.
int64_t ContentRangeStart(const char* line, size_t length) {
  constexpr std::string_view kPrefix = "content-range:";
  if (!platform::StartsWithIgnoringAsciiCase(std::string_view(line, length), kPrefix)) return -1;
  std::string_view rest(line + kPrefix.size(), length - kPrefix.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!platform::StartsWithIgnoringAsciiCase(rest, "bytes ")) return -1;
  rest.remove_prefix(6);
  int64_t start = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 18) {
    start = start * 10 + (rest[digits] - '0');
    ++digits;
  }
  return digits > 0 && digits < rest.size() && rest[digits] == '-' ? start : -1;
}

// "scheme://authority" of `url`, as written: files listed one after the
// other mostly share it, and then their server.
std::string_view Origin(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  return url.substr(0, url.find_first_of("/?#", scheme_end + 3));
}

}  // namespace

long ReceiveBufferBytes(int32_t limit_kbps) {
  if (limit_kbps <= 0) return kReceiveBufferBytes;
  // An eighth of a second's bytes.
  const int64_t bytes = static_cast<int64_t>(limit_kbps) * 1024 / 8;
  return static_cast<long>(std::clamp<int64_t>(bytes, kLeastReceiveBufferBytes, kReceiveBufferBytes));
}

struct FileDownloader::Job {
  enum class State : uint8_t { kWaiting, kRunning, kVerifying, kDone };

  const FileEntry* entry = nullptr;
  uint32_t index = 0;  // in the list, and so in jobs_
  State state = State::kWaiting;
  uint32_t server = 0;  // the server it waits for: its address's, or its redirect's
  uint64_t have = 0;    // bytes in the partial file
  SteadyClock::time_point not_before{};
};

// One of the transfers that run at once; its libcurl handle serves one file
// after the other.
struct FileDownloader::Transfer {
  Transfers* owner = nullptr;
  Job* job = nullptr;  // null while free
  CURL* easy = nullptr;
  long buffer_bytes = 0;
  bool held = false;  // its write callback asked libcurl to pause it
  bool response_checked = false;
  int64_t range_start = -1;
  bool range_mismatch = false;
  bool oversize = false;
  TransferPace pace;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

// The state of one Run.
class FileDownloader::Transfers {
 public:
  explicit Transfers(FileDownloader& downloader) : d_(downloader), files_([this] { curl_multi_wakeup(multi_); }) {}
  ~Transfers() {
    Abort();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  DownloadOutcome Run();

  size_t Deliver(Transfer& transfer, const char* data, size_t size);
  void NoteHeader(Transfer& transfer, const char* line, size_t length);

 private:
  bool Prepare();
  void PrepareJob(Job& job, const std::unordered_set<std::string_view>& present);
  void Loop();
  void FollowLimit(SteadyClock::time_point now);
  void StartDue(SteadyClock::time_point now);
  bool TryStart(Job& job, SteadyClock::time_point now);
  void Start(Job& job, SteadyClock::time_point now);
  bool CheckResponse(Transfer& transfer);
  platform::OpenFile OpenWritten(Job& job, platform::OpenFile& file);
  void ReadMessages();
  void CheckPace(SteadyClock::time_point now);
  void Detach(Transfer& transfer);
  void Finished(Transfer& transfer, CURLcode code);
  void Requeue(Transfer& transfer, SteadyClock::time_point now);
  void Complete(Job& job);
  bool CompleteFromDisk(Job& job);
  void CheckResults();
  void MarkDone(Job& job);
  void Retry(Job& job, TransferJudge::Failure failure);
  void Restart(Job& job, Transfer* transfer);
  void ReleaseHeld();
  void Fail(ErrorCode error, std::string why);
  void Abort();
  void Report(SteadyClock::time_point now, bool force);
  void FlushVerified();
  std::string PartialName(const Job& job) const { return d_.names_.Partial(job.index); }

  FileDownloader& d_;
  std::vector<Job> jobs_;
  std::array<Transfer, kParallelTransfers> transfers_;
  size_t next_fresh_ = 0;          // the first job never looked at by StartDue
  std::vector<uint32_t> waiting_;  // jobs looked at that wait: for a retry, or for their server
  size_t done_ = 0;
  size_t release_from_ = 0;  // held transfers are resumed in turn
  CURLM* multi_ = nullptr;
  SpeedLimiter limiter_;
  int32_t limit_kbps_ = 0;  // the limit the running transfers' buffers were chosen for
  ProgressMeter meter_;
  uint64_t finished_ = 0;
  uint64_t total_ = 0;
  int active_ = 0;
  bool was_paused_ = false;
  DownloadOutcome outcome_;
  VerifiedRecord verified_;
  bool verified_write_failed_ = false;
  // The facts of staging files hashed from the disk, by their ticket; a
  // file written this session is described by its result.
  std::unordered_map<uint32_t, platform::EntryFacts> verifying_;
  size_t verifying_count_ = 0;  // files whose result is awaited
  // Writes and hashes what the transfers receive. Its wake uses multi_:
  // Abort stops it before multi_ goes.
  ReceivedFileWorker files_;
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<FileDownloader::Transfer*>(user);
  return transfer->owner->Deliver(*transfer, data, size * count);
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<FileDownloader::Transfer*>(user);
  transfer->owner->NoteHeader(*transfer, data, size * count);
  return size * count;
}

}  // namespace

FileDownloader::FileDownloader(const std::vector<FileEntry>& files, const StagingNames& names,
                               const std::vector<bool>& installed, const StagingFolder& staging,
                               const NetworkSettings& network, TransferJudge& judge, SessionControl& control,
                               ProgressFunction progress)
    : files_(files),
      names_(names),
      installed_(installed),
      staging_(staging),
      network_(network),
      judge_(judge),
      control_(control),
      progress_(std::move(progress)) {}

DownloadOutcome FileDownloader::Run() {
  Transfers transfers(*this);
  return transfers.Run();
}

DownloadOutcome FileDownloader::Transfers::Run() {
  if (Prepare()) Loop();
  FlushVerified();
  Abort();
  return outcome_;
}

bool FileDownloader::Transfers::Prepare() {
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    Fail(kErrorInternal, "no transfer handle");
    return false;
  }
  for (Transfer& transfer : transfers_) transfer.owner = this;
  verified_.Load(d_.staging_);
  d_.judge_.Begin(d_.files_);
  // One listing instead of a look at each file's names, most of which are
  // not there in a first session.
  const std::vector<std::string> names = d_.staging_.Names();
  const std::unordered_set<std::string_view> present(names.begin(), names.end());
  jobs_.resize(d_.files_.size());
  std::string_view last_origin;
  size_t last_server = 0;
  for (size_t i = 0; i < jobs_.size(); ++i) {
    Job& job = jobs_[i];
    job.entry = &d_.files_[i];
    job.index = static_cast<uint32_t>(i);
    const std::string_view origin = Origin(job.entry->url);
    job.server = static_cast<uint32_t>(i > 0 && origin == last_origin ? last_server : d_.judge_.Server(job.entry->url));
    last_origin = origin;
    last_server = job.server;
    total_ += job.entry->size;
    PrepareJob(job, present);
  }
  verified_.ForgetLoaded();
  return true;
}

void FileDownloader::Transfers::PrepareJob(Job& job, const std::unordered_set<std::string_view>& present) {
  const FileEntry& entry = *job.entry;
  if (job.index < d_.installed_.size() && d_.installed_[job.index]) {
    job.have = entry.size;
    finished_ += job.have;
    return MarkDone(job);
  }
  const std::string key(d_.names_.Key(job.index));
  const std::string partial = key + std::string(kPartialSuffix);
  bool partial_present = present.count(partial) > 0;
  const std::string old_verified = key + std::string(kOldVerifiedSuffix);
  if (present.count(old_verified) > 0 && d_.staging_.Rename(old_verified, partial)) partial_present = true;
  if (!partial_present) return;
  platform::EntryFacts facts;
  const uint64_t length = d_.staging_.ContinuableLength(partial, &facts);
  // Longer than the file can be: it starts afresh (opened for writing anew).
  job.have = length <= entry.size ? length : 0;
  finished_ += job.have;
  if (job.have != entry.size) return;
  // A compressed file is checked as it is inflated; a plain one is hashed
  // again unless the record says it was verified as it is now.
  if (entry.compressed || verified_.Holds(key, facts)) MarkDone(job);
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
    if (was_paused_ && !paused) d_.judge_.Resumed(now);
    was_paused_ = paused;
    FollowLimit(now);
    ReleaseHeld();
    if (!d_.control_.paused.load()) StartDue(now);
    int running = 0;
    curl_multi_perform(multi_, &running);
    ReadMessages();
    CheckPace(SteadyClock::now());
    CheckResults();
    if (outcome_.error != kErrorNone) return;
    if (done_ == jobs_.size()) break;
    // Slots freed just now are filled before waiting: a new transfer makes
    // libcurl's wait return at once instead of after the whole interval.
    if (!d_.control_.paused.load()) StartDue(SteadyClock::now());
    // With nothing to receive, the verifications still waiting are what the
    // session waits for.
    if (active_ == 0 && verifying_count_ > 0) files_.Announce();
    Report(SteadyClock::now(), false);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min<SteadyClock::duration>(kControlInterval, limiter_.TimeUntilAvailable()));
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
  }
  Report(SteadyClock::now(), true);
}

// A transfer keeps the receive buffer it was started with: when the limit
// changes so much that its pieces no longer fit it, it is asked again from
// where it is (a new request, not a failure).
void FileDownloader::Transfers::FollowLimit(SteadyClock::time_point now) {
  const int32_t limit = d_.control_.speed_limit_kbps.load();
  limiter_.SetLimit(limit, now);
  limiter_.Refill(now);
  if (limit == limit_kbps_) return;
  limit_kbps_ = limit;
  const long wanted = ReceiveBufferBytes(limit);
  for (Transfer& transfer : transfers_) {
    if (transfer.job != nullptr && (transfer.buffer_bytes > 2 * wanted || 2 * transfer.buffer_bytes < wanted)) {
      Requeue(transfer, now);
    }
  }
}

void FileDownloader::Transfers::StartDue(SteadyClock::time_point now) {
  if (active_ >= kParallelTransfers) return;
  // Files waiting for a retry go first, then files never started, in order.
  for (size_t i = 0; i < waiting_.size() && active_ < kParallelTransfers && outcome_.error == kErrorNone;) {
    if (TryStart(jobs_[waiting_[i]], now)) {
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  while (active_ < kParallelTransfers && outcome_.error == kErrorNone && next_fresh_ < jobs_.size()) {
    Job& job = jobs_[next_fresh_++];
    if (job.state != Job::State::kWaiting) continue;
    if (!TryStart(job, now)) waiting_.push_back(job.index);
  }
}

// Starts `job`, or finds it complete; false when it must wait (for its
// retry's time, or for its server).
bool FileDownloader::Transfers::TryStart(Job& job, SteadyClock::time_point now) {
  if (job.state != Job::State::kWaiting) return true;
  if (job.not_before > now) return false;
  if (job.have == job.entry->size && CompleteFromDisk(job)) return true;
  TransferJudge::Answer answer = d_.judge_.Due(job.index, job.server, now);
  switch (answer.kind) {
    case TransferJudge::Answer::Kind::kRetryAt:
      Start(job, now);
      return true;
    case TransferJudge::Answer::Kind::kWaitForServer:
      return false;
    case TransferJudge::Answer::Kind::kFail:
      // An ending run leaves nothing to wait for.
      Fail(answer.error, std::move(answer.why));
      return true;
  }
  return true;
}

void FileDownloader::Transfers::Start(Job& job, SteadyClock::time_point now) {
  Transfer* free = nullptr;
  for (Transfer& transfer : transfers_) {
    if (transfer.job == nullptr) {
      free = &transfer;
      break;
    }
  }
  if (free == nullptr) return Fail(kErrorInternal, "no free transfer for " + job.entry->path);
  Transfer& transfer = *free;
  platform::OpenFile file = d_.staging_.OpenPartial(PartialName(job), job.have > 0);
  if (!file.valid()) return Fail(kErrorDiskWrite, "cannot start the transfer of " + job.entry->path);
  platform::OpenFile written = OpenWritten(job, file);
  if (job.entry->size - job.have >= kReserveFromBytes) file.Reserve(job.have, job.entry->size - job.have);
  const auto hashing =
      job.entry->compressed ? ReceivedFileWorker::Hashing::kNone : ReceivedFileWorker::Hashing::kSha256;
  files_.Open(job.index, std::move(file), hashing, job.have, std::move(written));
  if (transfer.easy == nullptr) {
    transfer.easy = curl_easy_init();
  } else {
    curl_easy_reset(transfer.easy);
  }
  if (transfer.easy == nullptr) return Fail(kErrorInternal, "cannot start the transfer of " + job.entry->path);
  transfer.held = transfer.response_checked = transfer.range_mismatch = transfer.oversize = false;
  transfer.range_start = -1;
  transfer.error_buffer[0] = 0;
  transfer.buffer_bytes = ReceiveBufferBytes(limit_kbps_);
  transfer.pace = TransferPace(d_.network_.low_speed_window, now);
  CURL* easy = transfer.easy;
  ApplyNetworkOptions(easy, d_.network_, job.entry->url, transfer.error_buffer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, transfer.buffer_bytes);
  const std::string range = std::to_string(job.have) + "-";
  if (job.have > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    return Fail(kErrorInternal, "cannot add the transfer of " + job.entry->path);
  }
  transfer.job = &job;
  job.state = Job::State::kRunning;
  ++active_;
}

// The bytes an earlier session left in the partial file, open for the
// worker to read back when it starts the file's hash over with them (a
// compressed file is not hashed). A partial file that cannot be read is
// started afresh.
platform::OpenFile FileDownloader::Transfers::OpenWritten(Job& job, platform::OpenFile& file) {
  if (job.entry->compressed || !files_.ReadsBack(job.index, job.have)) return platform::OpenFile();
  platform::EntryFacts facts;
  platform::OpenFile written = d_.staging_.OpenComplete(PartialName(job), facts);
  if (written.valid() && facts.size >= job.have) return written;
  written.Close();
  finished_ -= job.have;
  job.have = 0;
  if (!file.Truncate()) Fail(kErrorDiskWrite, "cannot write the staging file of " + job.entry->path);
  return platform::OpenFile();
}

void FileDownloader::Transfers::NoteHeader(Transfer& transfer, const char* line, size_t length) {
  // Every response of a redirect chain starts with its status line.
  if (platform::StartsWithIgnoringAsciiCase(std::string_view(line, length), "http/")) transfer.range_start = -1;
  const int64_t start = ContentRangeStart(line, length);
  if (start >= 0) transfer.range_start = start;
}

// The first bytes of a response: whether they continue the partial file.
bool FileDownloader::Transfers::CheckResponse(Transfer& transfer) {
  Job& job = *transfer.job;
  transfer.response_checked = true;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (job.have > 0 && status == 206 && transfer.range_start != static_cast<int64_t>(job.have)) {
    transfer.range_mismatch = true;
    return false;
  }
  // A server that ignores the range sends the whole file again.
  if (job.have > 0 && status != 206) Restart(job, &transfer);
  long redirects = 0;
  const char* effective = nullptr;
  curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
  if (redirects > 0 && effective != nullptr) job.server = static_cast<uint32_t>(d_.judge_.Server(effective));
  return true;
}

size_t FileDownloader::Transfers::Deliver(Transfer& transfer, const char* data, size_t size) {
  Job& job = *transfer.job;
  // Held before anything is written, so that libcurl hands the same bytes
  // over again: for the limit, a pause, or a hash that has fallen behind.
  if (d_.control_.paused.load() || !limiter_.MayTake()) {
    transfer.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!transfer.response_checked && !CheckResponse(transfer)) return 0;
  if (size > job.entry->size - job.have) {
    transfer.oversize = true;
    return 0;
  }
  // Bytes the pool has no room for are taken again when it has.
  if (!files_.Feed(job.index, data, size)) {
    transfer.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  job.have += size;
  finished_ += size;
  limiter_.Take(size);
  const SteadyClock::time_point now = SteadyClock::now();
  if (transfer.pace.Received(size, now)) d_.judge_.Received(job.index, job.server, now);
  return size;
}

// Empties the file of a running transfer (once what it received before is
// written), or deletes the file of one that ended, and starts its hash over.
void FileDownloader::Transfers::Restart(Job& job, Transfer* transfer) {
  finished_ -= job.have;
  job.have = 0;
  if (transfer != nullptr) {
    files_.Truncate(job.index);
    return;
  }
  // Bytes of it still to be written go to the file that had the name.
  d_.staging_.Remove(PartialName(job));
}

void FileDownloader::Transfers::ReleaseHeld() {
  if (d_.control_.paused.load() || !limiter_.MayRelease()) return;
  for (size_t i = 0; i < transfers_.size(); ++i) {
    Transfer& transfer = transfers_[(release_from_ + i) % transfers_.size()];
    if (!limiter_.MayTake()) break;
    if (transfer.job == nullptr || !transfer.held) continue;
    // What it holds is at most its buffer.
    if (!files_.HasRoom(static_cast<size_t>(transfer.buffer_bytes))) continue;
    transfer.held = false;
    curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
  }
  // Under a limit the first ones released take the tokens: each gets its turn.
  release_from_ = (release_from_ + 1) % transfers_.size();
}

void FileDownloader::Transfers::ReadMessages() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    if (transfer != nullptr && transfer->job != nullptr) Finished(*transfer, message->data.result);
  }
}

// Ends each running transfer that has fallen short of the least pace over
// its window; time it was held for the limit, a pause or a full pool does
// not count.
void FileDownloader::Transfers::CheckPace(SteadyClock::time_point now) {
  const bool paused = d_.control_.paused.load();
  const double floor = TransferPace::Floor(limit_kbps_, active_);
  for (Transfer& transfer : transfers_) {
    if (transfer.job == nullptr) continue;
    transfer.pace.Advance(now, paused || transfer.held, floor);
    if (transfer.pace.TooSlow()) Finished(transfer, CURLE_OPERATION_TIMEDOUT);
  }
}

// Takes the transfer off libcurl; its handle stays for the next file.
void FileDownloader::Transfers::Detach(Transfer& transfer) {
  curl_multi_remove_handle(multi_, transfer.easy);
  transfer.job = nullptr;
  transfer.held = false;
  --active_;
}

void FileDownloader::Transfers::Finished(Transfer& transfer, CURLcode code) {
  Job& job = *transfer.job;
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  // What only a failure needs is read before the handle is detached.
  std::string reason, refused_redirect, failed_at;
  // Bytes that kept the pace count whatever ended the transfer.
  if (transfer.pace.KeptPace()) d_.judge_.Received(job.index, job.server, transfer.pace.last_bytes_at());
  if (code != CURLE_OK) {
    reason = transfer.pace.TooSlow() ? transfer.pace.TooSlowReason()
                                     : FailureReason(d_.network_, code, transfer.error_buffer);
    refused_redirect = RefusedRedirect(transfer.easy, code);
    const char* effective = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
    failed_at = effective != nullptr ? effective : job.entry->url;
  }
  Detach(transfer);
  job.state = Job::State::kWaiting;
  d_.judge_.Ended(job.index);
  const std::string& path = job.entry->path;
  if (code == CURLE_OK && job.have == job.entry->size && !transfer.oversize && !transfer.range_mismatch) {
    return Complete(job);
  }
  // What it received is written and its file closed (a result says how).
  files_.Close(job.index);
  if (transfer.oversize) {
    Restart(job, nullptr);
    return Fail(kErrorVerification, "more bytes than listed for " + path);
  }
  if (!refused_redirect.empty()) {
    return Fail(kErrorRedirectRefused, "redirect from " + job.entry->url + " to " + refused_redirect + " refused");
  }
  if (transfer.range_mismatch) {
    Restart(job, nullptr);
    return Retry(job, {kErrorTransfer, "range answer does not continue " + path});
  }
  if (code == CURLE_OK) {
    return Retry(job, {kErrorTransfer, "transfer ended short of the listed size for " + path});
  }
  if (code == CURLE_HTTP_RETURNED_ERROR && status == 416) {
    Restart(job, nullptr);
    return Retry(job, {kErrorHttpStatus, "range refused for " + path});
  }
  const ErrorCode error = code == CURLE_HTTP_RETURNED_ERROR ? kErrorHttpStatus : kErrorTransfer;
  std::string why = path + ": " + reason + " (HTTP status " + std::to_string(status) + ")";
  if (!IsTransientFailure(code, status)) return Fail(error, std::move(why));
  // The server that did not answer: the redirect's when there was one.
  job.server = static_cast<uint32_t>(d_.judge_.Server(failed_at));
  Retry(job, {error, std::move(why), IsConnectionFailure(code)});
}

// Asks for the rest of the file anew, as if it had never been started.
void FileDownloader::Transfers::Requeue(Transfer& transfer, SteadyClock::time_point now) {
  Job& job = *transfer.job;
  Detach(transfer);
  job.state = Job::State::kWaiting;
  d_.judge_.Ended(job.index);
  files_.Close(job.index);
  job.not_before = now;
  waiting_.push_back(job.index);
}

// The file has its listed size: it is done once its last bytes are written
// and, a plain one, its hash has caught up with them and matches.
void FileDownloader::Transfers::Complete(Job& job) {
  job.state = Job::State::kVerifying;
  ++verifying_count_;
  files_.Finish(job.index, job.entry->size);
}

// A file that an earlier session left complete (or an empty one, which needs
// no transfer): hashed from the disk, unless compressed. False when it is
// gone or changed since it was looked at: it is then fetched anew.
bool FileDownloader::Transfers::CompleteFromDisk(Job& job) {
  const std::string name = PartialName(job);
  if (job.entry->size == 0) {
    // An empty file has no partial file yet.
    platform::OpenFile empty = d_.staging_.OpenPartial(name, false);
    if (!empty.valid() || !empty.Close()) {
      Fail(kErrorDiskWrite, "cannot write the staging file of " + job.entry->path);
      return true;
    }
  }
  if (job.entry->compressed) {
    MarkDone(job);
    return true;
  }
  platform::EntryFacts facts;
  platform::OpenFile written = d_.staging_.OpenComplete(name, facts);
  if (!written.valid() || facts.size != job.entry->size) {
    Restart(job, nullptr);
    return false;
  }
  files_.OpenComplete(job.index, std::move(written), job.entry->size);
  verifying_[job.index] = facts;
  Complete(job);
  return true;
}

void FileDownloader::Transfers::CheckResults() {
  if (!files_.HasResults()) return;
  for (const ReceivedFileWorker::Result& result : files_.TakeResults()) {
    Job& job = jobs_[result.ticket];
    if (!result.written) return Fail(kErrorDiskWrite, "cannot write the staging file of " + job.entry->path);
    if (!result.finished || job.state != Job::State::kVerifying) continue;
    --verifying_count_;
    job.state = Job::State::kWaiting;
    platform::EntryFacts facts = result.facts;
    if (const auto from_disk = verifying_.find(result.ticket); from_disk != verifying_.end()) {
      facts = from_disk->second;
      verifying_.erase(from_disk);
    }
    if (job.entry->compressed) {
      MarkDone(job);
      continue;
    }
    if (result.sha256 != job.entry->sha256) {
      Restart(job, nullptr);
      return Fail(kErrorVerification, "SHA-256 differs from the listed one for " + job.entry->path);
    }
    verified_.Add(d_.names_.Key(job.index), facts);
    MarkDone(job);
  }
}

void FileDownloader::Transfers::MarkDone(Job& job) {
  job.state = Job::State::kDone;
  ++done_;
}

// Holds the file as the judge answers its failure.
void FileDownloader::Transfers::Retry(Job& job, TransferJudge::Failure failure) {
  const SteadyClock::time_point now = SteadyClock::now();
  TransferJudge::Answer answer = d_.judge_.Failed(job.index, job.server, std::move(failure), now);
  waiting_.push_back(job.index);
  switch (answer.kind) {
    case TransferJudge::Answer::Kind::kRetryAt:
      job.not_before = answer.at;
      break;
    case TransferJudge::Answer::Kind::kWaitForServer:
      job.not_before = now;
      break;
    case TransferJudge::Answer::Kind::kFail:
      Fail(answer.error, std::move(answer.why));
      break;
  }
}

void FileDownloader::Transfers::Fail(ErrorCode error, std::string why) {
  if (outcome_.error != kErrorNone) return;
  outcome_.error = error;
  outcome_.why = std::move(why);
}

void FileDownloader::Transfers::Abort() {
  files_.Stop();
  for (Transfer& transfer : transfers_) {
    if (transfer.job != nullptr) Detach(transfer);
    if (transfer.easy != nullptr) curl_easy_cleanup(transfer.easy);
    transfer.easy = nullptr;
  }
  verified_.Close();
}

void FileDownloader::Transfers::FlushVerified() {
  std::string why;
  if (!verified_.Flush(d_.staging_, why) && !verified_write_failed_) {
    // Only a saving is lost: the files are hashed again by a later session.
    verified_write_failed_ = true;
    LogError(why);
  }
}

void FileDownloader::Transfers::Report(SteadyClock::time_point now, bool force) {
  if (!force && !meter_.Due(now)) return;
  // Bytes that come slowly (a low limit) are written within an event's
  // interval, not only once enough of them wait.
  files_.Announce();
  FlushVerified();
  if (d_.progress_) d_.progress_(meter_.Sample(now, finished_, total_));
}

}  // namespace engine
