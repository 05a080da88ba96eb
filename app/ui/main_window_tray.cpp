// The main window's icon in the notification area and its menu.

#include "app/ui/main_window.h"
#include "kit/window/tray_icon.h"
#include "platform/message_queue.h"

namespace app {

namespace {

constexpr char kTrayCaption[] = "Orbweld Downloader";

}  // namespace

const std::vector<kit::MenuItem>& TrayMenuItems() {
  static const std::vector<kit::MenuItem> items{{"打开", 40004}, {"退出", 40003}};
  return items;
}

void MainWindow::CreateTrayIcon() {
  logger_.LogT("[MainWindow::CreateMainWindow()]create tray for unsilent install");
  if (tray_icon_.Initialize(false)) {
    tray_icon_.SetTaskbarCreatedMessage(platform::RegisterMessageName(kit::kTaskbarCreatedName));
  }
  tray_icon_.Create(tray_images_, kTrayCaption);
  if (tray_icon_.icon_removed()) {
    // A tray manager that starts later announces itself, and the icon is added then.
    logger_.LogT("[MainWindow::CreateMainWindow()]no notification area now: the tray icon waits for one");
  }
}

void MainWindow::ShowTrayMenu() {
  // The chosen command comes back as a command message to this window.
  if (!kit::TrackPopupMenu(TrayMenuItems(), GetHWND())) {
    logger_.LogT("[MainWindow::ShowTrayMenu()]the tray menu cannot be shown");
  }
}

}  // namespace app
