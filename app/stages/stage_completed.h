#pragma once

#include <string>

#include "app/stage_base.h"
#include "framework/config/config_store.h"

namespace app {

class MainWindow;

// Completion, the last stage: starts the game's launcher (or, when launching
// needs the user's confirmation, shows the start button and leaves the launch
// to it), writes the game's start-with-the-session value when configured, and
// ends a silent run. A failed launch stores its system error as the run's
// exit code. UI thread only.
class StageCompleted : public StageBase, public framework::CConfig {
 public:
  explicit StageCompleted(WrenlyManager* owner);

  bool Init() override;
  void run() override;

  // Starts the launcher in its own folder and reports the launch; called by
  // run and by the start button.
  virtual void RestartGame();

  bool game_auto_run = false;
  std::string launcher_path;
  std::string install_path;
  MainWindow* main_window = nullptr;
  bool launch_should_sure = false;
  std::string reg_key_name;
  std::string auto_run_path;
  std::string auto_run_param;

 protected:
  // Starts the launcher, only when it is a regular file inside the install
  // folder; `working_folder` empty keeps the current folder. 0, the system
  // error of the start, or 7200101 for a launcher that is not such a file.
  virtual int LaunchLauncher(const std::string& working_folder);

 private:
  bool HasWindow() const;
  void LaunchAtOnce();
  void WaitForStartButton();
  void WriteAutoRunValue();
  void TellUserAndQuit(const std::string& text, int error);
};

}  // namespace app
