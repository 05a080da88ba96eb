#pragma once

#include <cstdint>

#include "platform/crash/dump_file.h"

// The system-information stream of a dump: processor and system version,
// gathered ahead of any crash because a signal handler cannot ask for them.
namespace platform {

// Gathers the information (again when called again).
void PrepareSystemInfo();

// Writes the stream and its version text; returns the stream's offset.
uint32_t WriteSystemInfoStream(DumpFile& file);

}  // namespace platform
