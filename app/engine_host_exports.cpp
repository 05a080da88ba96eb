// The services the executable lends to the engine module (see
// engine/host_services_abi.h): the module carries no logging, crash-handler
// or registry state of its own and reaches the program's through these.
#include "engine/host_services_abi.h"

#include <string>

#include "framework/log/logger.h"
#include "platform/crash/crash_signals.h"
#include "platform/registry.h"

namespace {

// Made on first use and shared by both logging levels, so all engine log text goes to one logger
// under this name.
const framework::Logger& EngineLogger() {
  static const framework::Logger logger("PallixSkiffet");
  return logger;
}

// Only null is refused; an empty text passes and is handed on.
bool Usable(const char* text) { return text != nullptr; }

}  // namespace

// Null text is dropped silently. Level 0 goes to trace; every other level, negative ones included,
// is logged as an error.
extern "C" __attribute__((visibility("default"))) void orbweld_host_log(int32_t level, const char* text) {
  if (!Usable(text)) return;
  if (level == 0) {
    EngineLogger().Trace(text);
  } else {
    EngineLogger().Error(text);
  }
}

// The bool becomes 1 or 0 so the answer crosses the C boundary as a plain integer.
extern "C" __attribute__((visibility("default"))) int32_t orbweld_host_prepare_thread() {
  return platform::PrepareThreadCrashStack() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int32_t orbweld_host_registry_set_text(const char* key_path,
                                                                                         const char* name,
                                                                                         const char* value) {
  if (!Usable(key_path) || !Usable(name) || !Usable(value)) return 0;
  // Any exception ends here as 0, so none propagates through the extern "C" function into the
  // engine module.
  try {
    const auto key = platform::RegistryKey::Create(key_path);
    // 1 only when a key object was obtained and the text was stored; either failing gives 0.
    return key && key->SetText(name, value) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t orbweld_host_registry_set_integer(const char* key_path,
                                                                                            const char* name,
                                                                                            uint32_t value) {
  // The value needs no check here, since an integer cannot be null.
  if (!Usable(key_path) || !Usable(name)) return 0;
  try {
    const auto key = platform::RegistryKey::Create(key_path);
    return key && key->SetInteger(name, value) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
