#pragma once

#include <memory>

namespace app {

class WrenlyManager;
class MainWindow;
class StageSelectDir;
class StageDownloadFile;
class StageInstallGame;
class StageCompleted;

// Makes the manager's stages and its main window. The program uses the
// default; tests put stages and windows of their own in their place. A null
// result means the object could not be made.
class ManagerFactory {
 public:
  virtual ~ManagerFactory() = default;
  virtual std::unique_ptr<MainWindow> CreateMainWindow(WrenlyManager& manager);
  virtual std::unique_ptr<StageSelectDir> CreateSelectDir(WrenlyManager& manager);
  virtual std::unique_ptr<StageDownloadFile> CreateDownloadFile(WrenlyManager& manager);
  virtual std::unique_ptr<StageInstallGame> CreateInstallGame(WrenlyManager& manager);
  virtual std::unique_ptr<StageCompleted> CreateCompleted(WrenlyManager& manager);
};

}  // namespace app
