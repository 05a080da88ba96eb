#include "app/ui/main_window.h"

#include "app/wrenly_manager.h"
#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_main_window_log("MainWindowLog");
}

bool MainWindow::CreateMainWindow() {
  g_main_window_log.Error("[MainWindow::CreateMainWindow()]the main window is not available in this build");
  return false;
}

platform::WindowHandle MainWindow::GetHWND() const { return nullptr; }

bool MainWindow::WindowExists() const {
  const platform::WindowHandle window = GetHWND();
  return window != nullptr && platform::IsWindow(window);
}

void MainWindow::Hide() {}

void MainWindow::PostCloseMessage() {
  if (WindowExists()) {
    platform::PostMessage(GetHWND(), platform::kCloseMessage, 1, 0);
  }
}

void MainWindow::ShowAndActivate() {}

void MainWindow::OnClickInstall() {
  if (manager_ != nullptr) {
    manager_->ConfirmSelectDir();
  }
}

void MainWindow::SetMaskType(int) {}
void MainWindow::ShowInstallPathLayout(bool) {}
void MainWindow::ShowSettingBtn(bool) {}
void MainWindow::ShowBottomLayout(bool) {}
void MainWindow::ShowInstallingLayout() {}
void MainWindow::HideInstallingLayout() {}
void MainWindow::ShowStartGameBtn(bool, bool) {}
void MainWindow::SwitchToInstalling() {}
void MainWindow::ShowInstallFailLayout() {}
void MainWindow::ShowExitInstallationTips(bool) {}
void MainWindow::SetInfoText(const std::string&) {}
void MainWindow::SetPercentText(const std::string&) {}
void MainWindow::SetProgress(uint32_t) {}
void MainWindow::SetLeftTime(int32_t) {}
void MainWindow::SetInstallFailText(const std::string&) {}
void MainWindow::SetInstallPath(const std::string&) {}
std::string MainWindow::GetInstallPath() const { return std::string(); }
void MainWindow::ShowDiskTips(bool, const std::string&) {}
void MainWindow::ShowDiskState(bool) {}
void MainWindow::EnableInstallBtn(bool) {}
void MainWindow::UpdateDiskUsage(double, double, double) {}

}  // namespace app
