#include "app/stages/stage_install_game.h"

#include "app/stage_messages.h"
#include "app/stages/unavailable_stage.h"

namespace app {

StageInstallGame::StageInstallGame(WrenlyManager* owner) : StageBase(owner, kStageInstallGame) {}

bool StageInstallGame::Init() { return true; }
void StageInstallGame::run() { RunUnavailableStage(*this, "StageInstallGame"); }

}  // namespace app
