#pragma once

#include "app/stage_base.h"

namespace app {

// The run of a stage this build does not have yet: the stage becomes current,
// says so in the log, stores an exit code that cannot be taken for success and
// reports its failure, so the run ends instead of pretending to go on.
void RunUnavailableStage(StageBase& stage, const char* stage_name);

}  // namespace app
