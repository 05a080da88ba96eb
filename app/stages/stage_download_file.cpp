#include "app/stages/stage_download_file.h"

#include "app/stage_messages.h"
#include "app/stages/unavailable_stage.h"

namespace app {

StageDownloadFile::StageDownloadFile(WrenlyManager* owner) : StageBase(owner, kStageDownloadFile) {}

bool StageDownloadFile::Init() { return true; }
void StageDownloadFile::run() { RunUnavailableStage(*this, "StageDownloadFile"); }
std::string StageDownloadFile::GetLauncherPath() { return std::string(); }
void StageDownloadFile::RetryDownload() {}
void StageDownloadFile::StopDownload() {}
void StageDownloadFile::ApplySpeedLimit(int) {}

}  // namespace app
