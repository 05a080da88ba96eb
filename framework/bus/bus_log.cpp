#include "framework/bus/bus_log.h"

void LogBusBroadcast(const std::string& name) {
  (void)name;
}
