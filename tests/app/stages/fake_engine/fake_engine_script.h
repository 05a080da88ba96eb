#pragma once

#include <cstdint>

#include "engine/pallix_skiffet.h"

// What the fake engine module does, set by the test through the module's
// export "fake_engine_script" and read back from it.
struct FakeEngineScript {
  enum Action : int32_t {
    kNothing = 0,
    kFail = 1,             // a failure result (error_code, step)
    kSucceed = 2,          // a success result with step 4
    kCrash = 3,            // the crash message for the session
    kCrashThenFailOnStop = 4,  // the crash message; the session's failure result while it is stopped
  };
  // Answers.
  int32_t set_path_result = 1;
  bool create_returns_null = false;
  int32_t session_id_result = 0;  // 0: ids 1, 2, 3, ... in turn
  Action start_actions[16] = {};  // by start, in order; later starts do nothing
  int32_t error_code = 0;
  int32_t step = 2;
  // Counts and the last values received.
  int32_t creates = 0;
  int32_t releases = 0;
  int32_t set_paths = 0;
  int32_t sessions_created = 0;
  int32_t starts = 0;
  int32_t stops = 0;
  int32_t destroys = 0;
  int32_t last_destroyed = -100;
  int32_t speed_limits = 0;
  int32_t last_speed_limit = -1;
  PallixSkiffet::SessionParams last_params;
};

using FakeEngineScriptFunction = FakeEngineScript* (*)();
