#pragma once

#include <string>

#include "app/stage_base.h"

namespace app {

// Installation after the download: launcher check and the game's installer.
class StageInstallGame : public StageBase {
 public:
  explicit StageInstallGame(WrenlyManager* owner);

  bool Init() override;
  void run() override;

  std::string launcher_path;
  std::string install_path;
  std::string user_install_para;
};

}  // namespace app
