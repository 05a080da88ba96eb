#pragma once

#include <string>

// The bus's own log lines, written through the default logger.
void LogBusBroadcast(const std::string& name);
