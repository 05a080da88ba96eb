#pragma once

#include <cstdint>

// The services the executable lends to the engine module. The module must not
// carry a second copy of the program's logging, crash-handler or registry
// state, so the executable exports these C functions (its link has an export
// list naming them) and the module looks them up when it is created. A
// process that exports none of them can still load the module: it then logs
// nowhere and its install scripts cannot write registry entries.
extern "C" {

// One line at level T (level 0) or E (any other) on the engine's logger, from
// text the engine has already formatted (never used as a format).
void orbweld_host_log(int32_t level, const char* text);

// Prepares the calling thread for the crash handler; every thread the engine
// starts calls it first thing. Non-zero on success.
int32_t orbweld_host_prepare_thread();

// Writes a text (an integer) value into the per-user registry store, creating
// the key; non-zero on success.
int32_t orbweld_host_registry_set_text(const char* key_path, const char* name, const char* value);
int32_t orbweld_host_registry_set_integer(const char* key_path, const char* name, uint32_t value);

}  // extern "C"

namespace engine {

using HostLogFunction = void (*)(int32_t, const char*);
using HostPrepareThreadFunction = int32_t (*)();
using HostSetTextFunction = int32_t (*)(const char*, const char*, const char*);
using HostSetIntegerFunction = int32_t (*)(const char*, const char*, uint32_t);

inline constexpr const char kHostLogName[] = "orbweld_host_log";
inline constexpr const char kHostPrepareThreadName[] = "orbweld_host_prepare_thread";
inline constexpr const char kHostSetTextName[] = "orbweld_host_registry_set_text";
inline constexpr const char kHostSetIntegerName[] = "orbweld_host_registry_set_integer";

}  // namespace engine
