#pragma once

#include "framework/log/logger.h"
#include "framework/text/format.h"

namespace framework {

// A line through the default logger at the lowest of `levels` (bits of
// log_levels.h), showing `module` where named loggers show their name. The
// format is the program's own; values go through framework/text/format.h.
//   LogPrintf(kLogT, "comm_center", "[comm_center::Call]%s", message_name);
template <typename... Args>
void LogPrintf(int levels, const char* module, const char* format, const Args&... args) {
  constexpr size_t kMessageBytes = 2048;
  try {
    const Logger& logger = Logger::Default();
    if (((logger.debug_mask() | logger.file_mask()) & static_cast<uint32_t>(levels)) == 0) return;
    logger.Write(FormatBoundedBytes(kMessageBytes, format, args...).text, levels, module ? module : "");
  } catch (...) {
    // Logging never fails its caller.
  }
}

}  // namespace framework
