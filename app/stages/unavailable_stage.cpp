/*
 * Ends the run for a stage this build lacks: the stage becomes current, an error is logged, and
 * the manager, if there is one, gets the failure.
 */
#include "app/stages/unavailable_stage.h"

#include "app/stage_messages.h"
#include "app/wrenly_manager.h"
#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_stage_log("StageBaseLog");
}

void RunUnavailableStage(StageBase& stage, const char* stage_name) {
  stage.SetCurrent();
  g_stage_log.LogE("[%s::run]this stage is not available in this build, the run cannot go on", stage_name);
  // Without a manager nothing is reported, and only the log records the failure.
  if (stage.manager != nullptr) {
    stage.manager->SetExitCode(kErrorStageUnavailable);
    platform::PostMessage(stage.manager->HiddenWindow(), WM_STAGE_FAILED,
                          static_cast<platform::WParam>(kErrorStageUnavailable), 0);
  }
}

}  // namespace app
