/*
 * Builds each stage and the main window with the address of the given manager, so the manager must
 * outlive every object returned. A subclass replaces any of these methods. These defaults allocate
 * with make_unique, which throws on failure instead of returning null.
 */
#include "app/manager_factory.h"

#include "app/stages/stage_completed.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_install_game.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/main_window.h"

namespace app {

std::unique_ptr<MainWindow> ManagerFactory::CreateMainWindow(WrenlyManager& manager) {
  return std::make_unique<MainWindow>(&manager);
}

std::unique_ptr<StageSelectDir> ManagerFactory::CreateSelectDir(WrenlyManager& manager) {
  return std::make_unique<StageSelectDir>(&manager);
}

std::unique_ptr<StageDownloadFile> ManagerFactory::CreateDownloadFile(WrenlyManager& manager) {
  return std::make_unique<StageDownloadFile>(&manager);
}

std::unique_ptr<StageInstallGame> ManagerFactory::CreateInstallGame(WrenlyManager& manager) {
  return std::make_unique<StageInstallGame>(&manager);
}

std::unique_ptr<StageCompleted> ManagerFactory::CreateCompleted(WrenlyManager& manager) {
  return std::make_unique<StageCompleted>(&manager);
}

}  // namespace app
