#include "app/services/launcher_registration.h"

#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_registration_log("WrenlyManager");
}

void OnDownloadSuccess(WrenlyManager&) {
  g_registration_log.Error("[OnDownloadSuccess]the launcher registration is not available in this build");
}

}  // namespace app
