#pragma once

#include <string>

#include "app/stage_base.h"

namespace app {

// Completion: starts the launcher and ends the run.
class StageCompleted : public StageBase {
 public:
  explicit StageCompleted(WrenlyManager* owner);

  bool Init() override;
  void run() override;

  // Starts the launcher once more.
  virtual void RestartGame();

  bool game_auto_run = false;
  std::string install_path;
  std::string launcher_path;
};

}  // namespace app
