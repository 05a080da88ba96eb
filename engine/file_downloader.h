#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/network_options.h"
#include "engine/progress_meter.h"
#include "engine/server_health.h"
#include "engine/session_control.h"
#include "engine/staging_folder.h"

// Phase 2: fetches every listed file into the staging folder, several at once
// over one libcurl multi handle. Each file grows in "<key>.part"; once it has
// its listed size it is hashed on a thread of its own (file_hash_worker.h),
// and when its SHA-256 matches the list it becomes "<key>.done" (a compressed
// file is checked as it is inflated). A transfer that fails transiently is
// tried again after a pause, continuing the partial file with a range
// request; a partial file left by an earlier run is continued the same way,
// and a done file of an earlier run, or a file already installed, is not
// fetched again. Staging files are reached through the open staging folder
// (staging_folder.h).
//
// A failure is the file's when the server is seen to work meanwhile (the
// transfer got bytes before it failed, or another transfer from the same
// server got bytes after it): then the file has kMaxAttempts attempts without
// progress. Otherwise it is the server's (server_health.h): its files wait
// while it is tried alone, and none of them uses an attempt.
namespace engine {

struct DownloadOutcome {
  ErrorCode error = kErrorNone;
  std::string why;       // for the log when error is set
  bool stopped = false;  // the session was stopped; nothing more is to be done
};

class FileDownloader {
 public:
  static constexpr int kParallelTransfers = 16;
  static constexpr int kMaxAttempts = 4;

  using ProgressFunction = std::function<void(const ProgressFigures&)>;

  // `installed` marks the files that are in place already (counted as fetched).
  FileDownloader(const std::vector<FileEntry>& files, const std::vector<bool>& installed, const StagingFolder& staging,
                 const NetworkSettings& network, ServerHealth& health, SessionControl& control,
                 ProgressFunction progress);

  DownloadOutcome Run();

  // The state of one file and of one Run; public only for libcurl's callbacks.
  struct Job;
  class Transfers;

 private:
  const std::vector<FileEntry>& files_;
  const std::vector<bool>& installed_;
  const StagingFolder& staging_;
  const NetworkSettings& network_;
  ServerHealth& health_;
  SessionControl& control_;
  ProgressFunction progress_;
};

// The staging file name (without ".part" or ".done") of one listed file: it
// changes when anything about the file changes, so a partial file is only
// ever continued with the same content.
std::string StagingKey(const FileEntry& entry);

// The backoff before attempt `attempt` (2 or more) of a transfer.
SteadyClock::duration RetryDelay(int attempt);

}  // namespace engine
