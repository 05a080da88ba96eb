#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/pallix_skiffet.h"
#include "engine/progress_meter.h"
#include "engine/session_control.h"

// One download session: what CreateSession copied out of the parameter
// block, and the thread that runs the phases once StartSession is called.
// The program calls it on its UI thread; every sink call is made on the
// session's own thread.
namespace engine {

struct SessionSettings {
  int32_t game_id = 0;
  int32_t branch_id = 0;
  int32_t need_launcher = 1;
  std::string download_dir;
  std::string launcher_dir;
  std::string repo_uri;
  std::string proxy;  // never logged
  std::string install_script;
};

class Session {
 public:
  Session(int32_t id, SessionSettings settings);
  ~Session();  // stops
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False when the session runs already, or ran, or was stopped.
  bool Start();
  void Pause() { control_.paused = true; }
  void Resume() { control_.paused = false; }
  void SetSpeedLimit(int32_t limit_kbps) { control_.speed_limit_kbps = limit_kbps < 0 ? 0 : limit_kbps; }
  void SetSink(PallixSkiffet::SessionEvent* sink);
  // Aborts the transfers, closes the files and joins the thread; no sink call
  // happens after it returns.
  void Stop();

 private:
  void Run();
  void RunPhases();
  void SendProgress(int32_t phase, const ProgressFigures& figures);
  void SendResult(int32_t result, int32_t step, int32_t error_code);
  void Fail(int32_t step, int32_t error_code, const std::string& why);

  const int32_t id_;
  const SessionSettings settings_;
  SessionControl control_;
  // Guards sink_, started_, stopped_ and the sink calls; recursive because a
  // sink may stop its own session from inside a call.
  std::recursive_mutex mutex_;
  PallixSkiffet::SessionEvent* sink_ = nullptr;
  bool started_ = false;
  bool stopped_ = false;
  std::atomic<int32_t> phase_{PallixSkiffet::kPhaseInitializing};  // for a failure's step
  std::thread thread_;
};

}  // namespace engine
