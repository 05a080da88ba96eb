#include "app/stages/stage_completed.h"

#include "app/stage_messages.h"
#include "app/stages/unavailable_stage.h"

namespace app {

StageCompleted::StageCompleted(WrenlyManager* owner) : StageBase(owner, kStageCompleted) {}

bool StageCompleted::Init() { return true; }
void StageCompleted::run() { RunUnavailableStage(*this, "StageCompleted"); }
void StageCompleted::RestartGame() {}

}  // namespace app
