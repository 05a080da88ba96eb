// A download engine module that downloads nothing: it answers as the test's
// script says and reports from a thread of its own, the way the real engine
// reports, joined before StartSession returns so that the reports are
// queued in a known order.
#include <cstring>
#include <thread>

#include "fake_engine_script.h"

namespace {

// Shared by every FakeEngine and read by the test through fake_engine_script(). The counters here
// only ever grow, so a test resets them by copying a fresh FakeEngineScript over this one.
FakeEngineScript g_script;

class FakeEngine final : public PallixSkiffet::Engine {
 public:
  int32_t Reserved1() override { return 0; }
  int32_t SetPath(const char16_t*) override {
    ++g_script.set_paths;
    return g_script.set_path_result;
  }
  int32_t Reserved3() override { return 0; }
  // The whole block is copied for the test to inspect later. With session_id_result at 0, the id
  // is the running count, so the first session is 1 and the second is 2.
  int32_t CreateSession(const PallixSkiffet::SessionParams* params) override {
    std::memcpy(&g_script.last_params, params, sizeof(*params));
    ++g_script.sessions_created;
    if (g_script.session_id_result != 0) return g_script.session_id_result;
    return g_script.sessions_created;
  }
  int32_t DestroySession(int32_t id) override {
    ++g_script.destroys;
    g_script.last_destroyed = id;
    // Dropping the sink when its own session is destroyed makes a later StartSession return 0
    // without reporting, until SetSessionEvent names a sink again.
    if (id == id_) sink_ = nullptr;
    return 1;
  }
  int32_t StartSession(int32_t id) override {
    // starts counts every call, including those rejected by the id check below, so start_actions
    // is indexed by call order. The 17th call and every later one get kNothing.
    const int start = g_script.starts++;
    const FakeEngineScript::Action action = start < 16 ? g_script.start_actions[start] : FakeEngineScript::kNothing;
    PallixSkiffet::SessionEvent* sink = sink_;
    if (sink == nullptr || id != id_) return 0;
    std::thread reporter([=] { Report(*sink, id, action); });
    reporter.join();
    // This is set after the report, so only a start that crashed this way arms a failure for the
    // next matching StopSession; any other start clears it.
    fail_on_stop_ = action == FakeEngineScript::kCrashThenFailOnStop;
    return 1;
  }
  int32_t PauseSession(int32_t) override { return 1; }
  int32_t ResumeSession(int32_t) override { return 1; }
  int32_t StopSession(int32_t id) override {
    ++g_script.stops;
    // A session ending while it is stopped still reports its end, before
    // StopSession returns.
    if (fail_on_stop_ && sink_ != nullptr && id == id_) {
      PallixSkiffet::SessionEvent* sink = sink_;
      // step and error_code are read at stop time, so a test may change them between the start and
      // the stop.
      std::thread reporter(
          [=] { Result(*sink, id, PallixSkiffet::kResultFailure, g_script.step, g_script.error_code); });
      reporter.join();
      fail_on_stop_ = false;
    }
    return 1;
  }
  int32_t SetSpeedLimit(int32_t, int32_t limit) override {
    ++g_script.speed_limits;
    g_script.last_speed_limit = limit;
    return 1;
  }
  int32_t SetSessionEvent(int32_t id, PallixSkiffet::SessionEvent* sink) override {
    id_ = id;
    sink_ = sink;
    return 1;
  }

 private:
  static void Result(PallixSkiffet::SessionEvent& sink, int32_t id, int32_t result, int32_t step, int32_t code) {
    PallixSkiffet::SessionResult record{};
    record.session_id = id;
    record.result = result;
    record.step = step;
    record.error_code = code;
    sink.OnSessionResult(record);
  }
  // kSucceed always reports kPhaseInstalling with code 0, while kFail takes both its step and its
  // code from the script. kCrashThenFailOnStop differs from kCrash only through fail_on_stop_,
  // which is set after this returns.
  static void Report(PallixSkiffet::SessionEvent& sink, int32_t id, FakeEngineScript::Action action) {
    switch (action) {
      case FakeEngineScript::kFail:
        Result(sink, id, PallixSkiffet::kResultFailure, g_script.step, g_script.error_code);
        break;
      case FakeEngineScript::kSucceed:
        Result(sink, id, PallixSkiffet::kResultSuccess, PallixSkiffet::kPhaseInstalling, 0);
        break;
      case FakeEngineScript::kCrash:
        sink.OnCrash(id);
        break;
      case FakeEngineScript::kCrashThenFailOnStop:
        sink.OnCrash(id);
        break;
      case FakeEngineScript::kNothing:
        break;
    }
  }

  // id_ and sink_ are set only by SetSessionEvent; a session with any other id gets no callbacks.
  int32_t id_ = 0;
  bool fail_on_stop_ = false;
  PallixSkiffet::SessionEvent* sink_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void create_pallixskiffet(PallixSkiffet::Engine** engine) {
  // Counted even when the script makes the result null, so a test can compare creates against
  // releases.
  ++g_script.creates;
  *engine = g_script.create_returns_null ? nullptr : new FakeEngine();
}

extern "C" __attribute__((visibility("default"))) void release_pallixskiffet(PallixSkiffet::Engine** engine) {
  ++g_script.releases;
  // Deletes through the type that create_pallixskiffet made. A null pointer from
  // create_returns_null casts to null, and deleting null does nothing.
  delete static_cast<FakeEngine*>(*engine);
  *engine = nullptr;
}

// Hands the test the address of this module's g_script, so the test and the engine share one
// script.
extern "C" __attribute__((visibility("default"))) FakeEngineScript* fake_engine_script() { return &g_script; }
