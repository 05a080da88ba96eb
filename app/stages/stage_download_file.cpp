/*
 * Drives the download stage. It loads the download engine module, waits once for the repository so
 * the key file name is known, and then creates and starts a session built from the configuration
 * and the install script. Engine threads call the sink methods, which only post messages to the
 * stage's own window and hand larger data over as addresses held in PostedCopies. OnRecvWndMsg
 * then turns these messages into view updates, failures and retries on the UI thread. sink_window_
 * is cleared before the window goes, and failures ask the manager for retries until the count runs
 * out.
 */
#include "app/stages/stage_download_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/language_file.h"
#include "app/services/cfg_mgr.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/stages/error_code_table.h"
#include "app/stages/install_script_text.h"
#include "app/stages/login_info_message.h"
#include "app/ui/main_window.h"
#include "app/ui_language.h"
#include "app/wrenly_manager.h"
#include "framework/bus/comm_center.h"
#include "framework/log/logger.h"
#include "framework/path/key_file_name.h"
#include "framework/path/path_helpers.h"
#include "framework/reflection/json_text.h"
#include "framework/text/code_page.h"
#include "framework/text/format.h"
#include "platform/clock.h"

namespace app {

namespace {

const framework::Logger g_stage_log("StageBaseLog");

constexpr const char* kInstallScriptFileName = "install_script.dat";
constexpr const char* kErrorCodeFileName = "error_code.json";
constexpr const char* kSessionOptions = R"({"need_launcher":1,"httpdns_strategy":2})";
constexpr size_t kShownTextUnits = 260;  // the failure texts' buffer
// A download whose shown percent has not moved for longer than this counts as stalled.
constexpr uint32_t kStallMilliseconds = 10000;

// Copies `text` into a zero-terminated array of the block; false when it
// does not fit with its terminator (a cut path or address would name
// something else).
template <size_t N>
bool CopyWide(const std::string& text, char16_t (&field)[N]) {
  std::u16string wide;
  framework::Utf8ToWide(text, wide);
  // At least one unit must stay free after the text, so a field of 260 units takes 259 at most.
  // The copy writes no terminator and needs the field to be zero beforehand.
  if (wide.size() >= N) return false;
  std::memcpy(field, wide.data(), wide.size() * sizeof(char16_t));
  return true;
}

template <size_t N>
bool CopyBytes(const std::string& text, char (&field)[N]) {
  // The same limit applies in bytes, with the UTF-8 text copied as it is.
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // The errno right after a failed fopen is kept for the caller's log.
    error = errno;
    return false;
  }
  char buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
  // A read error reports errno at that point, while a clean end of file gives 0 and success.
  error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  return error == 0;
}

}  // namespace

StageDownloadFile::StageDownloadFile(WrenlyManager* owner)
    : StageBase(owner, kStageDownloadFile), CConfig("Quilldrop.xml") {}

StageDownloadFile::~StageDownloadFile() {
  // The manager releases the engine through UnInit; one still held here
  // would call this object's sink after it is gone.
  if (engine != nullptr) UnInit();
  // If UnInit already destroyed the window, this call finds no window and no registered class and
  // only clears the empty copies.
  DestroyStageWindow();
}

// ---------------------------------------------------------------- set-up

bool StageDownloadFile::Init() {
  g_stage_log.LogT("Init");
  LoadConfig();
  // Without its window the stage cannot receive engine messages, so this failure ends the whole
  // program.
  if (!CreateStageWindow()) {
    g_stage_log.LogE("ExitWithError , msg: %s", "init window failed");
    if (manager != nullptr) manager->Quit();
    return false;
  }
  if (manager != nullptr) {
    main_window = manager->main_window_.get();
    if (main_window != nullptr) main_window->SetInfoText(GetLangText("TXT_INITIALIZING"));
  }
  LoadErrorCodes();
  return true;
}

void StageDownloadFile::LoadConfig() {
  g_stage_log.LogT("LoadConfig");
  // Defaults apply when a key is missing: for example game 55555, a launcher package with
  // launcher.exe, channel 2000 and branch 1.
  game_id = GetInt("Quilldrop\\Product\\GameID", 55555);
  is_launcher = GetInt("Quilldrop\\GameParam\\IsLauncher", 1) != 0;
  exe_name = GetString("Quilldrop\\GameParam\\ExeName", "launcher.exe");
  channel_id = GetInt("Quilldrop\\Skiffet\\ChannelID", 2000);
  branch_id = GetInt("Quilldrop\\Skiffet\\BranchID", 1);
  version_id = GetVersionId();
  // OnDownloadFailed counts this down. With 3, the first three failures ask for a retry and the
  // fourth ends the stage.
  retries_left = GetInt("Quilldrop\\Skiffet\\RetryTimes", 3);
  skein_game = GetInt("Quilldrop\\Skiffet\\SkeinGame", 0) != 0;
  proxy = GetString("Quilldrop\\Skiffet\\Proxy", "");
  repo_uri = GetString("Quilldrop\\Skiffet\\RepoUri", "");
  downloading_text = GetLangText("TIPS_DOWNLOADING");
  paused_text = GetLangText("TXT_DOWNLOAD_PAUSED");
}

void StageDownloadFile::run() {
  SetCurrent();
  // Each failure is posted rather than handled here, so it reaches OnDownloadFailed through the
  // window like a session failure.
  if (!LoadDownLoader()) {
    PostToStage(WM_DL_LOAD_FAILED, kErrorEngineNotLoaded, 0);
  } else if (taken_key_file_name_) {
    StartSession();
  } else {
    AwaitRepositoryThenStart();
  }
}

void StageDownloadFile::AwaitRepositoryThenStart() {
  CCfgMgr* repository = manager != nullptr ? manager->cfg_mgr_.get() : nullptr;
  // Without a repository service the stage starts immediately with the manager's current key file
  // name.
  if (repository == nullptr) {
    OnRepositorySettled();
    return;
  }
  if (repository->HasOutstandingRequests()) g_stage_log.LogT("waiting for the repository answer");
  awaiting_repository_ = true;
  // The callback checks the flag because UnInit and StopDownload clear it while a wait may still
  // be pending. A cleared flag means no session is started.
  repository->WhenRequestsSettled(
      [this] {
        if (!awaiting_repository_) return;  // stopped meanwhile
        awaiting_repository_ = false;
        OnRepositorySettled();
      },
      lifetime_);
}

void StageDownloadFile::OnRepositorySettled() {
  // Takes the manager's name as it is now, or empty when there is no manager. The optional stays
  // set even for an empty name, so the wait happens only once.
  taken_key_file_name_ = manager != nullptr ? manager->key_file_name_ : std::string();
  g_stage_log.LogT("repository requests done, key file[%s]", *taken_key_file_name_);
  StartSession();
}

void StageDownloadFile::StartSession() {
  if (!StartDownLoadClient(download_dir)) PostToStage(WM_DL_START_FAILED, kErrorSessionNotCreated, 0);
}

std::string StageDownloadFile::GetDownLoaderDir() {
  return framework::JoinPath(ProgramDir(), PallixSkiffet::kEngineFolderName);
}

bool StageDownloadFile::LoadDownLoader() {
  g_stage_log.LogT("load down loader");
  // An engine kept from an earlier run, as on RetryDownload, is reused as it is.
  if (engine != nullptr) {
    g_stage_log.LogT("downloader module handle exist");
    return true;
  }
  const std::string folder = GetDownLoaderDir();
  const std::string module_path = framework::JoinPath(folder, PallixSkiffet::kModuleFileName);
  g_stage_log.LogT("download path info[%s][%s]", folder, module_path);
  // The module stays loaded across attempts whose engine failed, and only UnInit frees it. The two
  // exports are looked up again each time.
  if (module_ == nullptr) {
    const platform::ModuleLoad load = platform::LoadModule(module_path);
    if (load.handle == nullptr) {
      g_stage_log.LogE("load downloader module failed[%s]", load.error);
      return false;
    }
    module_ = load.handle;
  }
  create_ = reinterpret_cast<PallixSkiffet::CreateFunction>(
      platform::FindModuleSymbol(module_, PallixSkiffet::kCreateExportName));
  release_ = reinterpret_cast<PallixSkiffet::ReleaseFunction>(
      platform::FindModuleSymbol(module_, PallixSkiffet::kReleaseExportName));
  if (create_ == nullptr || release_ == nullptr) {
    g_stage_log.LogE("get downloader_module function failed");
    return false;
  }
  PallixSkiffet::Engine* created = nullptr;
  // create_ reports through its out-parameter, so a null engine there is the only failure sign
  // checked.
  create_(&created);
  if (created == nullptr) {
    g_stage_log.LogE("create pallixskiffet failed");
    return false;
  }
  std::u16string wide_folder;
  framework::Utf8ToWide(folder, wide_folder);
  // SetPath returns 0 when it refuses the folder.
  if (created->SetPath(wide_folder.c_str()) == 0) {
    g_stage_log.LogE("set downloader path failed");
    // An engine whose folder was refused is half set up: the next attempt
    // starts from a new one instead of running a session on it.
    release_(&created);
    return false;
  }
  engine = created;
  return true;
}

bool StageDownloadFile::StartDownLoadClient(const std::string& folder) {
  if (engine == nullptr) {
    g_stage_log.LogE("downloader module null");
    return false;
  }
  g_stage_log.LogT("StartDownLoadClient, download_dir:%s", folder);
  // The parameter block lives only until CreateSession has returned.
  auto params = std::make_unique<PallixSkiffet::SessionParams>();
  params->reserved_8 = -1;
  params->branch_id = 1;
  params->skein_game = 1;
  params->reserved_465984 = -1;
  params->reserved_465988 = -1;

  params->channel_id = channel_id;
  params->reserved_8 = 0;
  params->game_id = game_id;
  params->branch_id = branch_id;
  params->version_id = version_id;
  const std::string engine_folder = GetDownLoaderDir();
  // The same folder serves as download and game folder, with the launcher in its launcher
  // subfolder. Any of the four paths too long for its field refuses the session.
  if (!CopyWide(folder, params->download_dir) || !CopyWide(folder, params->game_dir) ||
      !CopyWide(framework::JoinPath(folder, "launcher"), params->launcher_dir) ||
      !CopyWide(engine_folder, params->engine_dir)) {
    g_stage_log.LogE("folder too long for the session: %s", folder);
    return false;
  }
  params->skein_game = skein_game ? 1 : 0;
  // Cut, an address would name another server and a script would be
  // damaged: a value too long for its field refuses the session.
  if (!CopyBytes(proxy, params->proxy)) {
    g_stage_log.LogE("proxy too long: %u bytes", static_cast<unsigned>(proxy.size()));
    return false;
  }
  if (!CopyBytes(repo_uri, params->repo_uri)) {
    g_stage_log.LogE("repository address too long: %u bytes", static_cast<unsigned>(repo_uri.size()));
    return false;
  }
  // An empty script, as when the file is missing, always fits.
  const std::string script = GetInstallScript();
  if (!CopyBytes(script, params->install_script)) {
    g_stage_log.LogE("install script too long: %u bytes", static_cast<unsigned>(script.size()));
    return false;
  }
  framework::call_service(std::make_shared<i_service_get_login_info>());
  CopyBytes(kSessionOptions, params->session_options);

  // A session id of 0 or below is a failure.
  session_id = engine->CreateSession(params.get());
  params.reset();
  if (session_id <= 0) {
    g_stage_log.LogE("create session failed[%d]", session_id);
    return false;
  }
  g_stage_log.LogT("create session success[%d]", session_id);
  // The sink is registered before the session starts, so events after the start reach this object.
  engine->SetSessionEvent(session_id, this);
  engine->StartSession(session_id);
  // The manager's current limit applies from the start; ApplySpeedLimit changes it later.
  if (manager != nullptr) engine->SetSpeedLimit(session_id, manager->speed_limit_);
  return true;
}

std::string StageDownloadFile::LauncherFileName(const std::string& configured) const {
  // Prefers the name taken when the session started, so the script and the launcher path agree.
  // Before that, the manager's current name is used.
  const std::string key_file =
      taken_key_file_name_ ? *taken_key_file_name_ : (manager != nullptr ? manager->key_file_name_ : std::string());
  // When there is no key file name, the configured name is kept. A name that CheckKeyFileName
  // refuses also keeps the configured name and is logged.
  if (key_file.empty()) return configured;
  std::string checked;
  if (framework::CheckKeyFileName(key_file, checked)) return checked;
  g_stage_log.LogE("key file name refused, using the configured one[%s][%s]", key_file, configured);
  return configured;
}

std::string StageDownloadFile::GetInstallScript() {
  const std::string folder = ProgramDir();
  const std::string path = framework::JoinPath(folder, kInstallScriptFileName);
  // A missing script file gives an empty script, not a failure.
  if (!framework::FileExists(path)) {
    g_stage_log.LogT("GetInstallScript, script not exist[%s]", folder);
    return std::string();
  }
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(path, bytes, error)) {
    g_stage_log.LogE("open install script file failed , path: %s, err code :%d", path, error);
    // A file that cannot be read fully is treated as empty.
    bytes.clear();
  }
  InstallScriptValues values;
  values.company = GetString("Quilldrop\\Product\\CompanyName", "");
  values.product = GetString("Quilldrop\\Product\\ProductName", "");
  values.launcher_name = LauncherFileName(GetString("Quilldrop\\GameParam\\ExeName", ""));
  values.is_launcher = is_launcher;
  // The order matters: the text is normalized, then the placeholders are filled. Only then may
  // GameInstallPath entries be dropped, since that step parses the filled script as JSON.
  std::string script = SubstituteInstallScript(ReadInstallScriptText(bytes), values);
  if (is_launcher) script = DropGameInstallPathEntries(script);
  return script;
}

std::string StageDownloadFile::GetLauncherPath() {
  // exe_name itself is replaced by the checked key file name when there is one.
  exe_name = LauncherFileName(exe_name);
  // A launcher package puts the launcher in the download folder, otherwise in its launcher
  // subfolder, which matches the launcher_dir given to the session.
  return framework::JoinPath(is_launcher ? download_dir : framework::JoinPath(download_dir, "launcher"), exe_name);
}

bool StageDownloadFile::UnInit() {
  g_stage_log.LogT("UnInit");
  // Cleared first, so a repository answer arriving later starts no session.
  awaiting_repository_ = false;
  g_stage_log.LogT("unload down loader");
  if (engine != nullptr && session_id >= 0) engine->DestroySession(session_id);
  // The engine is released before its module is freed, because release_ comes from that module.
  ReleaseEngine();
  // create_ and release_ point into the freed module, so they are cleared with it.
  if (module_ != nullptr) {
    platform::FreeModule(module_);
    module_ = nullptr;
    create_ = nullptr;
    release_ = nullptr;
  }
  session_id = 0;
  DestroyStageWindow();
  return true;
}

void StageDownloadFile::ReleaseEngine() {
  if (engine == nullptr) return;
  // release_ takes the pointer's address. engine is cleared afterwards either way, and without
  // release_ it is only forgotten.
  if (release_ != nullptr) release_(&engine);
  engine = nullptr;
}

std::string StageDownloadFile::ProgramDir() const { return framework::GetExeFolder(); }

uint32_t StageDownloadFile::NowTick() const { return platform::TickCount(); }

std::string StageDownloadFile::UiLanguage() const { return ResolveUiLanguage(""); }

// ---------------------------------------------------------------- the stage's window

bool StageDownloadFile::CreateStageWindow() {
  if (!Initialize(false)) return false;
  // Published for the engine threads only after the window exists.
  sink_window_.store(m_wnd);
  return true;
}

void StageDownloadFile::DestroyStageWindow() {
  // Cleared first, so sink calls from engine threads stop posting before the window goes.
  sink_window_.store(nullptr);
  if (m_wnd != nullptr) Uninitialize();
  if (m_class_registered) {
    platform::UnregisterWindowClass(m_class_name);
    m_class_registered = false;
  }
  // Their messages went with the window.
  progress_copies_.Clear();
  report_copies_.Clear();
}

bool StageDownloadFile::RenewStageWindow() {
  DestroyStageWindow();
  // A failed renewal ends the program, just like a failed Init.
  if (CreateStageWindow()) return true;
  g_stage_log.LogE("ExitWithError , msg: %s", "init window failed");
  if (manager != nullptr) manager->Quit();
  return false;
}

void StageDownloadFile::PostToStage(platform::MessageId message, platform::WParam wparam, platform::LParam lparam) {
  const platform::WindowHandle window = sink_window_.load();
  // Without a window the message is dropped.
  if (window != nullptr) platform::PostMessage(window, message, wparam, lparam);
}

// ---------------------------------------------------------------- the sink (engine threads)

void StageDownloadFile::OnProgress(const PallixSkiffet::SessionProgress& progress) {
  const platform::WindowHandle window = sink_window_.load();
  if (window == nullptr) return;
  // The progress is copied because only its address travels in the message; the UI thread takes
  // the copy back out of progress_copies_.
  auto* copy = progress_copies_.Add(std::make_unique<PallixSkiffet::SessionProgress>(progress));
  // If posting fails, the copy is taken back at once and freed with the returned pointer.
  if (!platform::PostMessage(window, WM_DL_PROGRESS, reinterpret_cast<platform::WParam>(copy), 0)) {
    progress_copies_.Take(copy);
  }
}

void StageDownloadFile::OnSessionResult(const PallixSkiffet::SessionResult& result) {
  g_stage_log.LogT("OnSessionResult, result:%d, error_code:%d, step:%d", result.result, result.error_code, result.step);
  // A result of 1 posts nothing. Every other non-success result posts WM_DL_FAILED with the error
  // code as WParam and the step as LParam.
  if (result.result == 1) return;
  if (result.result == PallixSkiffet::kResultSuccess) {
    PostToStage(WM_DL_SUCCESS, 0, result.step);
  } else {
    // The signed code goes through uint32_t, so a negative code arrives as its 32-bit unsigned
    // value, for example -1 as 4294967295.
    PostToStage(WM_DL_FAILED, static_cast<platform::WParam>(static_cast<uint32_t>(result.error_code)), result.step);
  }
}

// The crashed session's id travels as LParam, so OnCrashMessage can ignore other sessions.
void StageDownloadFile::OnCrash(int32_t crashed_id) { PostToStage(WM_DL_CRASH, kErrorEngineCrashed, crashed_id); }

void StageDownloadFile::OnReport(const PallixSkiffet::SessionReport& report) {
  const platform::WindowHandle window = sink_window_.load();
  if (window == nullptr) return;
  // strnlen bounds the length by the array, so a text that fills it without a terminator is still
  // copied within its bounds.
  auto* copy = report_copies_.Add(std::make_unique<std::string>(report.text, strnlen(report.text, sizeof(report.text))));
  if (!platform::PostMessage(window, WM_DL_REPORT, reinterpret_cast<platform::WParam>(copy), 0)) {
    report_copies_.Take(copy);
  }
}

void StageDownloadFile::OnReserved(int32_t, int32_t) {}

// ---------------------------------------------------------------- window messages (UI thread)

platform::LResult StageDownloadFile::OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message,
                                                  platform::WParam wparam, platform::LParam lparam) {
  // Messages for other windows are ignored.
  if (window != m_wnd) return 0;
  if (main_window == nullptr) {
    // Nothing is shown or decided without the main window; the copies are
    // still freed.
    if (message == WM_DL_PROGRESS) progress_copies_.Take(reinterpret_cast<const void*>(wparam));
    if (message == WM_DL_REPORT) report_copies_.Take(reinterpret_cast<const void*>(wparam));
    return 0;
  }
  // These recover the signed 32-bit values the sink posted, while FormatErrorMsg gets the unsigned
  // ones.
  const auto code = static_cast<int32_t>(wparam);
  const auto step = static_cast<int32_t>(lparam);
  switch (message) {
    case WM_DL_PROGRESS:
      OnProgressMessage(wparam);
      break;
    case WM_DL_FAILED:
      g_stage_log.LogE("download session failed[%d, %d]", code, step);
      OnDownloadFailed(FormatErrorMsg(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam)), code, step);
      break;
    case WM_DL_SUCCESS:
      OnSuccessMessage(step);
      break;
    case WM_DL_CRASH:
      OnCrashMessage(code, step);
      break;
    case WM_DL_START_FAILED:
      g_stage_log.LogE("start download client failed[%d, %d]", code, step);
      // Load and start failures carry the stage's own error constants, so they use fixed texts
      // instead of the error table.
      OnDownloadFailed("Failed to start download component.", code, step);
      break;
    case WM_DL_LOAD_FAILED:
      g_stage_log.LogE("load download client failed[%d, %d]", code, step);
      OnDownloadFailed("Failed to load download component.", code, step);
      break;
    case WM_DL_REPORT:
      OnReportMessage(wparam);
      break;
    default:
      break;
  }
  return 0;
}

void StageDownloadFile::OnProgressMessage(platform::WParam wparam) {
  const std::unique_ptr<PallixSkiffet::SessionProgress> progress =
      progress_copies_.Take(reinterpret_cast<const void*>(wparam));
  if (!progress) {
    g_stage_log.LogE("receive msg is null");
    return;
  }
  ShowProgress(*progress);
}

void StageDownloadFile::ShowProgress(const PallixSkiffet::SessionProgress& progress) {
  report_percent = static_cast<int32_t>(progress.percent);
  finished_size = progress.finished_bytes;
  if (progress.speed_kbps > 0) last_speed = progress.speed_kbps;
  if (progress.seconds_left > 0) time_left = progress.seconds_left;
  // When the finished bytes equal a non-zero total, the percent is forced to 100, whatever the
  // engine's percent says.
  const bool complete = progress.total_bytes != 0 && progress.finished_bytes == progress.total_bytes;
  percent = complete ? 100.0 : progress.percent;
  const auto finished = static_cast<double>(progress.finished_bytes);
  const auto total = static_cast<double>(progress.total_bytes);

  // Only a status of 0 changes the state. Any other status leaves the state as it is, and the
  // numbers are refreshed only if the state is already downloading.
  if (progress.status == 0) {
    if (progress.phase == PallixSkiffet::kPhaseInitializing) {
      SetUiState(kUiInitializing);
    } else if (progress.phase == PallixSkiffet::kPhaseDownloading) {
      // A paused download stays paused when downloading progress arrives.
      if (ui_state != kUiPaused) SetUiState(kUiDownloading);
    } else if (progress.phase == PallixSkiffet::kPhaseInstalling) {
      main_window->SetControlVisible("InstallingLayout", true);
      SetUiState(kUiInstalling);
      main_window->SetInfoText(GetLangText("TIPS_INSTALLING"));
      main_window->SetPercentText("100");
      main_window->SetProgress(100);
      main_window->UpdateDownloadSize(total, total);
    }
  }
  // The numbers are shown only while downloading; for the installing phase the full bar was set
  // above.
  if (ui_state != kUiDownloading) return;
  // The value is truncated, so 99.99 shows as 99 on the bar while the text keeps two decimals.
  const auto shown_percent = static_cast<uint32_t>(percent);
  // A stall shows zero speed and zero time left, but keeps the bar and the last texts.
  if (IsProgressStalled(percent)) {
    main_window->SetSpeed(0);
    main_window->SetProgress(shown_percent);
    main_window->SetLeftTime(0);
    return;
  }
  const std::string percent_text = framework::FormatText("%.2f", percent);
  main_window->SetInfoText(downloading_text);
  main_window->SetPercentText(percent_text);
  main_window->SetSpeed(last_speed);
  main_window->SetProgress(shown_percent);
  main_window->SetLeftTime(time_left);
  main_window->UpdateDownloadSize(finished, total);
}

void StageDownloadFile::OnSuccessMessage(int32_t step) {
  g_stage_log.LogT("download session success[%d, %d]", 0, step);
  // Only success at the installing step finishes the stage. Success at another step only marks the
  // view finished.
  if (manager != nullptr && step == PallixSkiffet::kPhaseInstalling) PostToManager(WM_STAGE_SUCCESS, 0, 0);
  SetUiState(kUiFinished);
}

void StageDownloadFile::OnCrashMessage(int32_t code, int32_t crashed_id) {
  // Every crash is reported, but only a crash of the current session counts as a failure.
  ReportData("downloader_crash", Json::Value(Json::objectValue));
  if (crashed_id != session_id) return;
  g_stage_log.LogE("download session crash[%d, %d]", code, crashed_id);
  OnDownloadFailed("Download component crashes.", code, crashed_id);
}

void StageDownloadFile::OnReportMessage(platform::WParam wparam) {
  const std::unique_ptr<std::string> text = report_copies_.Take(reinterpret_cast<const void*>(wparam));
  if (!text) return;
  auto report = std::make_shared<i_service_data_report>();
  report->action = "pallixskiffet_report";
  report->ext_content = *text;
  framework::call_service(report);
}

// ---------------------------------------------------------------- view, failures, retries

void StageDownloadFile::SetUiState(int32_t state) {
  // Repeating the current state does nothing, so the buttons are not reset on every progress
  // message.
  if (state == ui_state) return;
  ui_state = state;
  // The state is stored even without a main window.
  if (main_window == nullptr) return;
  ShowUiState(state);
  // These states end a download run, so the stall watch starts again on the next download.
  if (state == kUiStopped || state == kUiPaused || state == kUiFinished || state == kUiInstalling) {
    stall_tick = 0;
    stall_percent = 0;
  }
}

void StageDownloadFile::ShowUiState(int32_t state) {
  switch (state) {
    case kUiStopped:
      main_window->ShowPauseStartBtns(false, false);
      break;
    case kUiInitializing:
      main_window->SetInfoText(GetLangText("TXT_INITIALIZING"));
      main_window->ShowPauseStartBtns(true, true);
      break;
    case kUiDownloading:
      main_window->ShowStopBtn(true);
      main_window->SetInfoText(downloading_text);
      main_window->ShowPauseStartBtns(true, true);
      // The percent, speed and time controls may have been hidden by pause, finish or install.
      for (const char* name : {"text_percent_sym", "TextUIPercent", "TextUISpeed", "TextUILeft"}) {
        main_window->SetControlVisible(name, true);
      }
      break;
    case kUiPaused:
      main_window->ShowStopBtn(true);
      main_window->ShowPauseStartBtns(true, false);
      main_window->SetControlVisible("TextUISpeed", false);
      main_window->SetControlVisible("TextUILeft", false);
      main_window->SetInfoText(paused_text);
      break;
    case kUiFinished:
      main_window->ShowPauseStartBtns(false, false);
      main_window->SetControlVisible("TextUISpeed", false);
      break;
    case kUiInstalling:
      main_window->SetControlVisible("TextUILeft", false);
      main_window->ShowPauseStartBtns(false, false);
      main_window->SetControlVisible("TextUISpeed", false);
      main_window->ShowStopBtn(false);
      break;
    default:
      break;
  }
}

bool StageDownloadFile::IsProgressStalled(double value) {
  const uint32_t now = NowTick();
  // Measures from the first tick at which this exact percent was seen. A 0 percent or a 0 tick is
  // never stalled, and a tick below the start restarts the watch. For example, 42.5 first seen at
  // 1000 and still 42.5 at 11001 gives 10001 ms, which is stalled.
  if (stall_percent != 0 && stall_tick != 0 && now >= stall_tick && value == stall_percent) {
    return now - stall_tick > kStallMilliseconds;
  }
  stall_tick = now;
  stall_percent = value;
  return false;
}

std::string StageDownloadFile::FormatErrorMsg(uint32_t code, uint32_t step) {
  const auto found = error_messages.find(code);
  // A known code with non-empty text shows that text with the code and step, as in "Disk
  // full(1001, 3)."; otherwise the default wording is used. Both are bounded to 260 UTF-16 units.
  if (found != error_messages.end() && !found->second.empty()) {
    return framework::FormatBoundedUtf16(kShownTextUnits, "%s(%lu, %u).", found->second, code, step).text;
  }
  g_stage_log.LogE("error msg empty, use default msg!");
  return framework::FormatBoundedUtf16(kShownTextUnits, "Download failed, error code(%lu, %u). Please retry again.",
                                       code, step)
      .text;
}

void StageDownloadFile::OnDownloadFailed(const std::string& text, int32_t code, int32_t step) {
  std::string shown = text;
  // With no retries left, the text is bounded, the manager is told of the failure, the view stops
  // and the failure is reported. Without a manager nothing is posted and the text is shown as
  // passed.
  if (manager != nullptr && retries_left < 1) {
    shown = framework::BoundToUtf16Units(text, kShownTextUnits).text;
    PostToManager(WM_STAGE_FAILED, static_cast<platform::WParam>(static_cast<uint32_t>(code)), step);
    SetUiState(kUiStopped);
    Json::Value ext(Json::objectValue);
    ext["error_msg"] = text;
    ReportData("download_failed", ext);
  } else if (manager != nullptr) {
    // Each retry uses one, and the count shown is what remains, so with 3 the first failure shows
    // "retrying(2)".
    --retries_left;
    shown = framework::FormatBoundedUtf16(kShownTextUnits, "Download failed, retrying(%d)...", retries_left).text;
    PostToManager(WM_STAGE_RETRY, static_cast<platform::WParam>(static_cast<uint32_t>(code)), step);
  }
  if (main_window != nullptr) main_window->SetInstallFailText(shown);
}

void StageDownloadFile::EndSession() {
  if (engine == nullptr) {
    g_stage_log.LogT("downloader handle null");
    return;
  }
  // Only a positive id names a live session.
  if (session_id > 0) {
    g_stage_log.LogT("clear pre session [%d]", session_id);
    engine->StopSession(session_id);
    engine->DestroySession(session_id);
    session_id = 0;
  }
}

void StageDownloadFile::RetryDownload() {
  g_stage_log.LogT("RetryDownload, pre session id[%d]", session_id);
  EndSession();
  // What the stopped session had posted goes with the old window.
  if (!RenewStageWindow()) return;
  // run reuses the kept engine and the key file name taken before, so it goes straight to a new
  // session.
  run();
}

void StageDownloadFile::StopDownload() {
  g_stage_log.LogT("StopDownload, pre session id[%d]", session_id);
  awaiting_repository_ = false;  // no session after a stop
  EndSession();
  // A new window drops anything the stopped session posted; without a window there is nothing to
  // renew.
  if (m_wnd != nullptr) RenewStageWindow();
  ReportData("cancel_download", Json::Value(Json::objectValue));
}

void StageDownloadFile::ApplySpeedLimit(int limit) {
  // Without a live session the limit is not kept here. StartDownLoadClient applies the manager's
  // value to the next session.
  if (engine != nullptr && session_id > 0) engine->SetSpeedLimit(session_id, limit);
}

void StageDownloadFile::ReportData(const std::string& action, Json::Value ext) {
  auto report = std::make_shared<i_service_data_report>();
  report->action = action;
  // Any non-object value, null included, is replaced, so the progress fields can always be added.
  if (!ext.isObject()) ext = Json::Value(Json::objectValue);
  ext["speed"] = last_speed;
  ext["progress"] = report_percent;
  // Finished bytes go out as a 64-bit JSON number, so large sizes keep their value.
  ext["finished_size"] = Json::Value::UInt64(finished_size);
  report->ext_content = framework::write_compact_json(ext);
  framework::call_service(report);
}

void StageDownloadFile::LoadErrorCodes() {
  const std::string path = framework::JoinPath(ProgramDir(), kErrorCodeFileName);
  std::string bytes;
  int error = 0;
  // A missing, unreadable or empty file leaves the table empty, and FormatErrorMsg then uses its
  // default text.
  if (!framework::FileExists(path) || !ReadWholeFile(path, bytes, error) || bytes.empty()) return;
  // Only the texts for the resolved UI language are added to the table.
  ReadErrorCodeTable(bytes, UiLanguage(), error_messages);
}

}  // namespace app
