#pragma once

#include <string>

namespace framework {

// The bus's own log lines, written through the default logger.
void LogBusBroadcast(const std::string& name);

}  // namespace framework
