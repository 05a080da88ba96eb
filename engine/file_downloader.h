#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/network_options.h"
#include "engine/progress_meter.h"
#include "engine/session_control.h"
#include "engine/staging_folder.h"
#include "engine/staging_names.h"
#include "engine/transfer_judge.h"

// Phase 2: fetches every listed file into the staging folder, several at once
// over one libcurl multi handle. Each file grows in "<key>.part"
// (staging_names.h); the bytes it receives are written and hashed as they
// arrive, on threads of their own (received_file_worker.h), and once it has
// its listed size and its SHA-256
// matches the list it is verified: it keeps its name, and the verified-file
// record notes it (verified_record.h). A compressed file is checked as it is
// inflated at installation. A transfer that fails transiently is tried again
// after a pause, continuing the partial file with a range request; a partial
// file left by an earlier run is continued the same way (the part it holds
// is read back for the hash), and a verified file of an earlier run, or a
// file already installed, is not fetched again. Staging files are reached
// through the open staging folder (staging_folder.h).
//
// Whose a failed transfer's failure is, and when its file goes again, the
// session's judge answers (transfer_judge.h); a transfer that falls short of
// the least pace over its window fails as too slow (transfer_pace.h).
//
// The work of one pass of the transfer loop does not grow with the number of
// files: files are started in list order from a cursor, and only those that
// wait for a retry are looked at again. The kParallelTransfers transfers keep
// their libcurl handles from file to file.
namespace engine {

struct DownloadOutcome {
  ErrorCode error = kErrorNone;
  std::string why;       // for the log when error is set
  bool stopped = false;  // the session was stopped; nothing more is to be done
};

class FileDownloader {
 public:
  static constexpr int kParallelTransfers = 16;

  using ProgressFunction = std::function<void(const ProgressFigures&)>;

  // `installed` marks the files that are in place already (counted as fetched).
  FileDownloader(const std::vector<FileEntry>& files, const StagingNames& names, const std::vector<bool>& installed,
                 const StagingFolder& staging, const NetworkSettings& network, TransferJudge& judge,
                 SessionControl& control, ProgressFunction progress);

  DownloadOutcome Run();

  // The state of one file, of one transfer and of one Run; public only for
  // libcurl's callbacks.
  struct Job;
  struct Transfer;
  class Transfers;

 private:
  const std::vector<FileEntry>& files_;
  const StagingNames& names_;
  const std::vector<bool>& installed_;
  const StagingFolder& staging_;
  const NetworkSettings& network_;
  TransferJudge& judge_;
  SessionControl& control_;
  ProgressFunction progress_;
};

// The receive buffer of a transfer started under a speed limit of
// `limit_kbps` (0: none). libcurl hands over at most a buffer at a time, and
// the limit can only hold a transfer between pieces: a piece of a small part
// of a second's bytes keeps low limits even over a few seconds.
long ReceiveBufferBytes(int32_t limit_kbps);

}  // namespace engine
