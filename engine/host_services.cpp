/*
 * Keeps one atomic function pointer per host export, filled by ResolveHostServices through
 * platform::FindHostSymbol, and sends logging, thread preparation and registry writes through
 * them. Each call loads its slot once, so resolving on one thread and calling from another is not
 * a data race, and a null slot turns logging and thread preparation into no-ops and registry
 * writes into false with an error line.
 */
#include "engine/host_services.h"

#include <atomic>

#include "engine/host_services_abi.h"
#include "platform/module_library.h"

namespace engine {
namespace {

std::atomic<HostLogFunction> g_log{nullptr};
std::atomic<HostPrepareThreadFunction> g_prepare_thread{nullptr};
std::atomic<HostSetTextFunction> g_set_text{nullptr};
std::atomic<HostSetIntegerFunction> g_set_integer{nullptr};

template <typename Function>
void Resolve(std::atomic<Function>& slot, const char* name) {
  // The looked-up address is cast to the slot's typed pointer, so each name must match the
  // signature declared for it in host_services_abi.h.
  slot.store(reinterpret_cast<Function>(platform::FindHostSymbol(name)));
}

void Log(int32_t level, const std::string& text) {
  // Loading into a local means the null check and the call use the same pointer even if a store
  // happens between them.
  if (const HostLogFunction log = g_log.load()) log(level, text.c_str());
}

}  // namespace

void ResolveHostServices() {
  Resolve(g_log, kHostLogName);
  Resolve(g_prepare_thread, kHostPrepareThreadName);
  Resolve(g_set_text, kHostSetTextName);
  Resolve(g_set_integer, kHostSetIntegerName);
}

// Level 0 is shown as T by the host; any other level is E.
void LogTrace(const std::string& text) { Log(0, text); }

void LogError(const std::string& text) { Log(1, text); }

void PrepareEngineThread() {
  if (const HostPrepareThreadFunction prepare = g_prepare_thread.load()) prepare();
}

bool SetRegistryText(const std::string& key_path, const std::string& name, const std::string& value) {
  const HostSetTextFunction set = g_set_text.load();
  if (set == nullptr) {
    LogError("registry store not available in this build");
    return false;
  }
  // The host answers non-zero on success, mapped here to true.
  return set(key_path.c_str(), name.c_str(), value.c_str()) != 0;
}

bool SetRegistryInteger(const std::string& key_path, const std::string& name, uint32_t value) {
  const HostSetIntegerFunction set = g_set_integer.load();
  if (set == nullptr) {
    LogError("registry store not available in this build");
    return false;
  }
  return set(key_path.c_str(), name.c_str(), value) != 0;
}

}  // namespace engine
