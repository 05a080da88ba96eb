#include "app/stages/stage_select_dir.h"

#include "app/stage_messages.h"
#include "app/stages/unavailable_stage.h"

namespace app {

StageSelectDir::StageSelectDir(WrenlyManager* owner) : StageBase(owner, kStageSelectDir) {}

bool StageSelectDir::Init() { return true; }
void StageSelectDir::run() { RunUnavailableStage(*this, "StageSelectDir"); }
bool StageSelectDir::Revalidate() { return false; }
void StageSelectDir::DoSureDir() {}
void StageSelectDir::ShowValidity(bool) {}

}  // namespace app
