#pragma once

#include <string>

#include "app/stage_base.h"

namespace app {

// Download of the game's files into the install folder through the engine.
class StageDownloadFile : public StageBase {
 public:
  explicit StageDownloadFile(WrenlyManager* owner);

  bool Init() override;
  void run() override;

  // Full path of the launcher executable inside the download folder.
  virtual std::string GetLauncherPath();
  virtual void RetryDownload();
  // Stops and destroys a running session.
  virtual void StopDownload();
  // Applies the speed limit (0: none) to a running engine session.
  virtual void ApplySpeedLimit(int limit);

  std::string download_dir;
};

}  // namespace app
