/*
 * Writes one log line, at level kLogT under the comm_center tag, naming each broadcast.
 */
#include "framework/bus/bus_log.h"

#include "framework/log/log_levels.h"
#include "framework/log/log_printf.h"

namespace framework {

void LogBusBroadcast(const std::string& name) {
  LogPrintf(kLogT, "comm_center", "send_broadcast:%s, from cpp", name);
}

}  // namespace framework
