#include "app/services/promote_id.h"

#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_promote_log("WrenlyManager");
}

std::string GetPromoteID(WrenlyManager&) {
  g_promote_log.Error("[GetPromoteID]the promote id is not available in this build");
  return std::string();
}

bool WritePromoteId(const std::string&) { return false; }

}  // namespace app
