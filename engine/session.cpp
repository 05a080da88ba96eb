/*
 * Runs one session on its own thread: asks the repository, reads the file list, opens the staging
 * folder, finds files already in place, checks for room, downloads, installs, and reports progress
 * and the result to the sink. Start launches Run once; Stop sets stopped_ and the shared stop
 * flag, then joins the thread unless called from it. mutex_ guards started_, stopped_ and sink_
 * and is held while the sink is called, so SetSink and Stop wait for a call under way; being
 * recursive, it lets a sink call Stop or SetSink from inside a call. Once stopped_ is set no event
 * reaches the sink.
 */
#include "engine/session.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/fetch_room.h"
#include "engine/file_downloader.h"
#include "engine/file_list.h"
#include "engine/host_services.h"
#include "engine/installer.h"
#include "engine/network_options.h"
#include "engine/repository_request.h"
#include "engine/staging_folder.h"
#include "engine/staging_names.h"
#include "engine/transfer_judge.h"
#include "platform/free_memory.h"

namespace engine {

Session::Session(int32_t id, SessionSettings settings) : id_(id), settings_(std::move(settings)) {}

// Joining in Stop keeps the thread from outliving the members it uses; anything thrown is logged,
// not let out of the destructor.
Session::~Session() {
  try {
    Stop();
  } catch (...) {
    LogError("session " + std::to_string(id_) + " did not stop cleanly");
  }
}

bool Session::Start() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A session runs at most once, and one stopped before it started never runs.
  if (started_ || stopped_) return false;
  started_ = true;
  thread_ = std::thread(&Session::Run, this);  // thread-prepared: Session::Run
  return true;
}

void Session::SetSink(PallixSkiffet::SessionEvent* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sink_ = sink;
}

void Session::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    stopped_ = true;
  }
  // Set after stopped_, so by the time the thread sees the stop its events are already held back.
  control_.stop = true;
  // A sink that stops its own session from inside a call cannot wait for it.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Session::Run() {
  PrepareEngineThread();
  try {
    RunPhases();
  } catch (const std::exception& e) {
    // phase_ gives the step reported, the one the thread had reached.
    Fail(phase_, kErrorInternal, std::string("session ended by an exception: ") + e.what());
  } catch (...) {
    Fail(phase_, kErrorInternal, "session ended by an exception");
  }
}

void Session::RunPhases() {
  const std::string prefix = "session " + std::to_string(id_) + ": ";
  LogTrace(prefix + "started, install folder " + settings_.download_dir);
  SendProgress(PallixSkiffet::kPhaseInitializing, ProgressFigures());
  const NetworkSettings network = MakeNetworkSettings(settings_.proxy);
  TransferJudge judge(network.server_patience);
  RepositoryAnswer answer = RequestRepository(
      settings_.repo_uri, RepositoryRequestBody(settings_.game_id, settings_.branch_id, settings_.need_launcher),
      network, control_, judge);
  // A stop comes only from Stop, which has set stopped_, so a result would not be delivered
  // anyway.
  if (answer.stopped) return;
  if (answer.error != kErrorNone) return Fail(PallixSkiffet::kPhaseInitializing, answer.error, answer.why);
  const FileListResult list = ReadRepositoryAnswer(std::move(answer.body));
  // The answer's text and trees are gone: the pages they took go back to
  // the system instead of staying with the process for the whole download.
  platform::ReturnFreeMemory();
  if (list.error != kErrorNone) return Fail(PallixSkiffet::kPhaseInitializing, list.error, list.why);
  LogTrace(prefix + std::to_string(list.files.size()) + " files listed");
  const StagingNames names(list.files);

  InstallFolders folders;
  folders.game = settings_.download_dir;
  folders.launcher = settings_.launcher_dir;
  phase_ = PallixSkiffet::kPhaseDownloading;
  StagingFolder staging;
  std::string why;
  if (!staging.Open(settings_.download_dir, why)) {
    return Fail(PallixSkiffet::kPhaseDownloading, kErrorStagingFolder, why);
  }
  // The record is loaded before FindInstalledFiles uses it and is passed on to InstallFiles later.
  InstalledRecord record;
  record.Load(staging);
  const std::vector<bool> installed = FindInstalledFiles(list.files, folders, record);
  record.ForgetLoaded();
  if (const auto count = std::count(installed.begin(), installed.end(), true); count > 0) {
    LogTrace(prefix + std::to_string(count) + " files are in place already");
  }
  // The room check counts only files not found in place.
  if (!HasRoomToFetch(list.files, names, installed, staging, why)) {
    return Fail(PallixSkiffet::kPhaseDownloading, kErrorDiskWrite, why);
  }
  FileDownloader downloader(
      list.files, names, installed, staging, network, judge, control_,
      [this](const ProgressFigures& figures) { SendProgress(PallixSkiffet::kPhaseDownloading, figures); });
  const DownloadOutcome download = downloader.Run();
  if (download.stopped) return;
  if (download.error != kErrorNone) return Fail(PallixSkiffet::kPhaseDownloading, download.error, download.why);
  LogTrace(prefix + "every file fetched and verified");

  phase_ = PallixSkiffet::kPhaseInstalling;
  // Installing is reported as 100% of the listed sizes, summed from the file list.
  ProgressFigures done;
  done.percent = 100;
  for (const FileEntry& entry : list.files) done.total_bytes += entry.size;
  done.finished_bytes = done.total_bytes;
  SendProgress(PallixSkiffet::kPhaseInstalling, done);
  const InstallOutcome install =
      InstallFiles(list.files, names, installed, folders, staging, record, settings_.install_script, control_);
  if (install.stopped) return;
  if (install.error != kErrorNone) return Fail(PallixSkiffet::kPhaseInstalling, install.error, install.why);
  LogTrace(prefix + "installed");
  SendResult(PallixSkiffet::kResultSuccess, PallixSkiffet::kPhaseInstalling, kErrorNone);
}

void Session::Fail(int32_t step, int32_t error_code, const std::string& why) {
  LogError("session " + std::to_string(id_) + " failed in step " + std::to_string(step) + " with " +
           std::to_string(error_code) + ": " + why);
  SendResult(PallixSkiffet::kResultFailure, step, error_code);
}

void Session::SendProgress(int32_t phase, const ProgressFigures& figures) {
  PallixSkiffet::SessionProgress progress;
  // Fields and padding not set below are zero before the struct is handed to the sink.
  std::memset(&progress, 0, sizeof(progress));
  progress.session_id = id_;
  progress.phase = phase;
  progress.percent = figures.percent;
  progress.finished_bytes = figures.finished_bytes;
  progress.total_bytes = figures.total_bytes;
  progress.speed_kbps = figures.speed_kbps;
  progress.seconds_left = figures.seconds_left;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Checked under the lock, so an event after Stop or before a sink is set is dropped, and a sink
  // that throws only leaves a log line.
  if (sink_ == nullptr || stopped_) return;
  try {
    sink_->OnProgress(progress);
  } catch (...) {
    LogError("event sink threw on progress");
  }
}

void Session::SendResult(int32_t result, int32_t step, int32_t error_code) {
  PallixSkiffet::SessionResult record;
  std::memset(&record, 0, sizeof(record));
  record.session_id = id_;
  record.result = result;
  record.step = step;
  record.error_code = error_code;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink_ == nullptr || stopped_) return;
  try {
    sink_->OnSessionResult(record);
  } catch (...) {
    LogError("event sink threw on the result");
  }
}

}  // namespace engine
