#include "app/services/cfg_mgr.h"

#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_cfg_log("CfgMgr");
}

void CCfgMgr::Start() {
  g_cfg_log.Error("[CCfgMgr::Start]the repository information service is not available in this build");
}

}  // namespace app
