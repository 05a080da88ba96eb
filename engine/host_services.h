#pragma once

#include <cstdint>
#include <string>

// The executable's services as the engine reaches them: found once when the
// engine is created (engine/host_services_abi.h), usable from any thread.
namespace engine {

// Looks the host's exports up; called by the create export.
void ResolveHostServices();

// A log line of the engine's logger. The text is ours, formatted already.
void LogTrace(const std::string& text);
void LogError(const std::string& text);

// Prepares the calling thread for the host's crash handler.
void PrepareEngineThread();

// The registry store of the host; false when it refuses or is not there.
bool SetRegistryText(const std::string& key_path, const std::string& name, const std::string& value);
bool SetRegistryInteger(const std::string& key_path, const std::string& name, uint32_t value);

}  // namespace engine
