#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/pallix_skiffet.h"
#include "engine/session.h"

// The engine the create export hands out: a table of sessions by id. Every
// operation catches what it may throw; a session is stopped outside the
// table's lock, so that a slow stop holds up no other session's calls.
namespace engine {

class EngineImpl final : public PallixSkiffet::Engine {
 public:
  EngineImpl() = default;
  ~EngineImpl();  // stops every session
  EngineImpl(const EngineImpl&) = delete;
  EngineImpl& operator=(const EngineImpl&) = delete;

  int32_t Reserved1() override;
  int32_t SetPath(const char16_t* folder) override;
  int32_t Reserved3() override;
  int32_t CreateSession(const PallixSkiffet::SessionParams* params) override;
  int32_t DestroySession(int32_t session_id) override;
  int32_t StartSession(int32_t session_id) override;
  int32_t PauseSession(int32_t session_id) override;
  int32_t ResumeSession(int32_t session_id) override;
  int32_t StopSession(int32_t session_id) override;
  int32_t SetSpeedLimit(int32_t session_id, int32_t limit_kbps) override;
  int32_t SetSessionEvent(int32_t session_id, PallixSkiffet::SessionEvent* sink) override;

 private:
  std::shared_ptr<Session> Find(int32_t session_id);

  std::mutex mutex_;
  std::map<int32_t, std::shared_ptr<Session>> sessions_;
  int32_t next_id_ = 1;
  std::string engine_dir_;
};

// The settings of a session from the parameter block; false (with the reason)
// when a text is cut or a folder is missing.
bool ReadSessionParams(const PallixSkiffet::SessionParams& params, SessionSettings& settings, std::string& why);

}  // namespace engine
