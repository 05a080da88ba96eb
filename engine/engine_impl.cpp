/*
 * Turns the exported engine calls into operations on a table of sessions kept by id. Each public
 * call runs inside Guarded, so an exception becomes a 0 return and a log line, while 1 or a new id
 * means success. CreateSession first checks the caller's parameter block with ReadSessionParams
 * and only then builds a Session. The other calls look the session up under mutex_ and then act on
 * it after the lock is released. DestroySession and the destructor take sessions out of the table
 * before calling Stop, so Stop never runs while mutex_ is held.
 */
#include "engine/engine_impl.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/block_text.h"
#include "engine/host_services.h"
#include "engine/repository_request.h"

namespace engine {
namespace {

// N comes from the field's array type, so the read stays inside the fixed-size field;
// ReadSessionParams treats an empty optional as a text with no end.
template <size_t N>
std::optional<std::string> Utf16(const char16_t (&field)[N]) {
  return ReadUtf16Field(field, N);
}

template <size_t N>
std::optional<std::string> Bytes(const char (&field)[N]) {
  return ReadByteField(field, N);
}

// Runs `operation`, turning anything thrown into a failure (0) and a log line.
template <typename Operation>
int32_t Guarded(const char* name, Operation&& operation) {
  try {
    return operation();
  } catch (const std::exception& e) {
    LogError(std::string(name) + " failed: " + e.what());
  } catch (...) {
    LogError(std::string(name) + " failed");
  }
  // Reached only after a catch, with the same 0 that every operation returns on failure.
  return 0;
}

}  // namespace

bool ReadSessionParams(const PallixSkiffet::SessionParams& params, SessionSettings& settings, std::string& why) {
  const auto download_dir = Utf16(params.download_dir);
  const auto launcher_dir = Utf16(params.launcher_dir);
  const auto repo_uri = Bytes(params.repo_uri);
  const auto proxy = Bytes(params.proxy);
  const auto script = Bytes(params.install_script);
  const auto options = Bytes(params.session_options);
  // All six texts are checked before anything is written, so a refused block leaves `settings`
  // untouched.
  if (!download_dir || !launcher_dir || !repo_uri || !proxy || !script || !options) {
    why = "a text of the parameter block fills its field without an end (cut by its writer)";
    return false;
  }
  // Only a leading '/' counts as absolute.
  if (download_dir->empty() || download_dir->front() != '/') {
    why = "the download folder is not an absolute path";
    return false;
  }
  settings.game_id = params.game_id;
  settings.branch_id = params.branch_id;
  settings.need_launcher = NeedLauncherOption(*options);
  // Trailing slashes are trimmed but one character is always kept: "/data//" becomes "/data", so
  // the default launcher folder below becomes "/data/launcher".
  settings.download_dir = *download_dir;
  while (settings.download_dir.size() > 1 && settings.download_dir.back() == '/') settings.download_dir.pop_back();
  settings.launcher_dir = launcher_dir->empty() ? settings.download_dir + "/launcher" : *launcher_dir;
  settings.repo_uri = *repo_uri;
  settings.proxy = *proxy;
  settings.install_script = *script;
  return true;
}

EngineImpl::~EngineImpl() {
  // After the swap the member table is empty, and the sessions are stopped without holding the
  // lock.
  std::map<int32_t, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions.swap(sessions_);
  }
  for (auto& [id, session] : sessions) {
    try {
      session->Stop();
    } catch (...) {
      LogError("session " + std::to_string(id) + " did not stop cleanly");
    }
  }
}

// Both reserved operations always fail with 0.
int32_t EngineImpl::Reserved1() {
  LogError("engine operation 1 is not available in this build");
  return 0;
}

int32_t EngineImpl::Reserved3() {
  LogError("engine operation 3 is not available in this build");
  return 0;
}

int32_t EngineImpl::SetPath(const char16_t* folder) {
  return Guarded("SetPath", [&]() -> int32_t {
    if (folder == nullptr) return 0;
    // The pointer has no size, so this bound limits the read; a path with no end within 32768
    // units is refused.
    constexpr size_t kMaxUnits = 32768;
    const auto path = ReadUtf16Field(folder, kMaxUnits);
    // The error_code overload keeps is_directory from throwing; a failed check counts as not a
    // folder.
    std::error_code error;
    if (!path || path->empty() || !std::filesystem::is_directory(*path, error)) {
      LogError("engine folder is not a folder");
      return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    engine_dir_ = *path;
    LogTrace("engine folder " + engine_dir_);
    return 1;
  });
}

int32_t EngineImpl::CreateSession(const PallixSkiffet::SessionParams* params) {
  return Guarded("CreateSession", [&]() -> int32_t {
    SessionSettings settings;
    std::string why;
    if (params == nullptr || !ReadSessionParams(*params, settings, why)) {
      LogError("session refused: " + (params == nullptr ? std::string("no parameter block") : why));
      return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_id_ <= 0) return 0;  // every id has been handed out
    const int32_t id = next_id_++;
    // Ids only grow, so an id is never reused after its session is destroyed.
    sessions_[id] = std::make_shared<Session>(id, std::move(settings));
    LogTrace("session " + std::to_string(id) + " created");
    return id;
  });
}

// Returns a shared_ptr copy, so the caller keeps the session alive even if DestroySession erases
// it from the table at the same time.
std::shared_ptr<Session> EngineImpl::Find(int32_t session_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sessions_.find(session_id);
  return found == sessions_.end() ? nullptr : found->second;
}

int32_t EngineImpl::DestroySession(int32_t session_id) {
  return Guarded("DestroySession", [&]() -> int32_t {
    std::shared_ptr<Session> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = sessions_.find(session_id);
      if (found == sessions_.end()) return 0;
      // The session is moved out and erased under the lock, so a second DestroySession for the
      // same id returns 0.
      session = std::move(found->second);
      sessions_.erase(found);
    }
    session->Stop();
    return 1;
  });
}

int32_t EngineImpl::StartSession(int32_t session_id) {
  return Guarded("StartSession", [&]() -> int32_t {
    const auto session = Find(session_id);
    return session && session->Start() ? 1 : 0;
  });
}

int32_t EngineImpl::PauseSession(int32_t session_id) {
  return Guarded("PauseSession", [&]() -> int32_t {
    const auto session = Find(session_id);
    // 1 means only that the id was found; Pause, Resume, Stop, SetSpeedLimit and SetSink report
    // nothing back.
    if (session) session->Pause();
    return session ? 1 : 0;
  });
}

int32_t EngineImpl::ResumeSession(int32_t session_id) {
  return Guarded("ResumeSession", [&]() -> int32_t {
    const auto session = Find(session_id);
    if (session) session->Resume();
    return session ? 1 : 0;
  });
}

int32_t EngineImpl::StopSession(int32_t session_id) {
  return Guarded("StopSession", [&]() -> int32_t {
    const auto session = Find(session_id);
    if (session) session->Stop();
    return session ? 1 : 0;
  });
}

int32_t EngineImpl::SetSpeedLimit(int32_t session_id, int32_t limit_kbps) {
  return Guarded("SetSpeedLimit", [&]() -> int32_t {
    const auto session = Find(session_id);
    if (session) session->SetSpeedLimit(limit_kbps);
    return session ? 1 : 0;
  });
}

int32_t EngineImpl::SetSessionEvent(int32_t session_id, PallixSkiffet::SessionEvent* sink) {
  return Guarded("SetSessionEvent", [&]() -> int32_t {
    const auto session = Find(session_id);
    // The sink is passed on as given, with no null check here.
    if (session) session->SetSink(sink);
    return session ? 1 : 0;
  });
}

}  // namespace engine
