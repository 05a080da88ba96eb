#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/manager_factory.h"
#include "app/stages/stage_completed.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_install_game.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/main_window.h"

namespace app {

// What the test stages and the test window were asked to do, in order
// ("select_dir.run", "download.stop", "window.fail_layout", ...).
using CallLog = std::vector<std::string>;

struct TestScript {
  bool folder_valid = true;
  std::string folder;             // the folder the folder stage confirms
  std::string launcher_path = "/game/launcher";
  bool window_exists = false;     // whether the main window has a native window
  bool display_found = true;      // false: the run found no display to show it on
  bool make_download = true;      // false: the factory cannot make the stage
  bool make_install = true;
  bool make_completed = true;
  int failing_init_type = 0;  // the stage type whose Init fails, 0: none
};

class TestSelectDir : public StageSelectDir {
 public:
  TestSelectDir(WrenlyManager* owner, CallLog& log, const TestScript& script);
  bool Init() override;
  void run() override;
  bool Revalidate() override;
  void DoSureDir() override;
  void ShowValidity(bool valid) override;
  bool UnInit() override;

 private:
  CallLog& log_;
  const TestScript& script_;
};

class TestDownloadFile : public StageDownloadFile {
 public:
  TestDownloadFile(WrenlyManager* owner, CallLog& log, const TestScript& script);
  bool Init() override;
  void run() override;
  std::string GetLauncherPath() override;
  void RetryDownload() override;
  void StopDownload() override;
  bool UnInit() override;

 private:
  CallLog& log_;
  const TestScript& script_;
};

class TestInstallGame : public StageInstallGame {
 public:
  TestInstallGame(WrenlyManager* owner, CallLog& log, const TestScript& script);
  bool Init() override;
  void run() override;
  bool UnInit() override;

 private:
  CallLog& log_;
  const TestScript& script_;
};

class TestCompleted : public StageCompleted {
 public:
  TestCompleted(WrenlyManager* owner, CallLog& log, const TestScript& script);
  bool Init() override;
  void run() override;
  bool UnInit() override;
  void RestartGame() override;

 private:
  CallLog& log_;
  const TestScript& script_;
};

// A main window that records what it is asked; its native window is a plain
// hidden window of the message layer when the script says it exists.
class TestMainWindow : public MainWindow {
 public:
  TestMainWindow(WrenlyManager* owner, CallLog& log, const TestScript& script);
  ~TestMainWindow() override;
  bool CreateMainWindow() override;
  platform::WindowHandle GetHWND() const override;
  bool IsUsable() const override;
  void Hide() override;
  void PostCloseMessage() override;
  void ShowAndActivate() override;
  void ShowInstallFailLayout() override;
  void ShowExitInstallationTips(bool visible) override;
  void SwitchToInstalling() override;

 private:
  CallLog& log_;
  const TestScript& script_;
  platform::WindowHandle window_ = nullptr;
};

class TestFactory : public ManagerFactory {
 public:
  TestFactory(CallLog& log, const TestScript& script) : log_(log), script_(script) {}
  std::unique_ptr<MainWindow> CreateMainWindow(WrenlyManager& manager) override;
  std::unique_ptr<StageSelectDir> CreateSelectDir(WrenlyManager& manager) override;
  std::unique_ptr<StageDownloadFile> CreateDownloadFile(WrenlyManager& manager) override;
  std::unique_ptr<StageInstallGame> CreateInstallGame(WrenlyManager& manager) override;
  std::unique_ptr<StageCompleted> CreateCompleted(WrenlyManager& manager) override;

 private:
  CallLog& log_;
  const TestScript& script_;
};

}  // namespace app
