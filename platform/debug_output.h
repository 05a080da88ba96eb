#pragma once

#include <functional>
#include <string_view>

// In place of the debugger output channel: text goes to standard error unless
// a test has installed a sink of its own.
namespace platform {

void WriteDebugOutput(std::string_view text);

using DebugOutputSink = std::function<void(std::string_view)>;

// Replaces where debug output goes; an empty sink restores standard error.
void SetDebugOutputSinkForTesting(DebugOutputSink sink);

}  // namespace platform
