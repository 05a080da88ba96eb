// The module's two exports. Their names are the plain C names behind the
// interface's decorated ones (platform::PlainSymbolName).
#include <curl/curl.h>

#include <new>

#include "engine/engine_impl.h"
#include "engine/host_services.h"

// The symbols are exported with default visibility and C linkage, so the loader finds them by
// their plain names whatever the build's default visibility is.
#define ORBWELD_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

ORBWELD_ENGINE_EXPORT void create_pallixskiffet(PallixSkiffet::Engine** engine) {
  // A null argument is left alone; otherwise the pointer stays null until an engine is fully made,
  // so each early return reports failure.
  if (engine == nullptr) return;
  *engine = nullptr;
  try {
    engine::ResolveHostServices();
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      engine::LogError("create_pallixskiffet: transfer library not available");
      return;
    }
    *engine = new (std::nothrow) engine::EngineImpl();
    // An engine that could not be allocated undoes the global set-up at once, keeping init and
    // cleanup paired.
    if (*engine == nullptr) curl_global_cleanup();
  } catch (...) {
    *engine = nullptr;
  }
}

ORBWELD_ENGINE_EXPORT void release_pallixskiffet(PallixSkiffet::Engine** engine) {
  if (engine == nullptr || *engine == nullptr) return;
  try {
    delete static_cast<engine::EngineImpl*>(*engine);
  } catch (...) {
    engine::LogError("release_pallixskiffet: the engine did not end cleanly");
  }
  *engine = nullptr;
  // After the engine is destroyed, since its transfers use the library; this matches the init of
  // the create call.
  curl_global_cleanup();
}
