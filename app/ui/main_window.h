#pragma once

#include <cstdint>
#include <string>

#include "framework/bus/control_base.h"
#include "platform/message_queue.h"

namespace app {

class WrenlyManager;

// The downloader's one skinned window, captioned "Orbweld Downloader". Its
// view operations do nothing while the native window does not exist, so the
// manager and the stages call them freely, also in a silent run.
class MainWindow : public framework::control_base {
 public:
  explicit MainWindow(WrenlyManager* owner) : manager_(owner) {}
  ~MainWindow() override = default;

  // Creates the native window, hidden in a silent run; false when it cannot.
  virtual bool CreateMainWindow();
  virtual platform::WindowHandle GetHWND() const;
  bool WindowExists() const;

  virtual void Hide();
  // Posts the close message (first parameter 1) to the native window.
  virtual void PostCloseMessage();
  virtual void ShowAndActivate();

  // The install button: takes the chosen folder and confirms it.
  virtual void OnClickInstall();

  virtual void SetMaskType(int type);
  virtual void ShowInstallPathLayout(bool visible);
  virtual void ShowSettingBtn(bool visible);
  virtual void ShowBottomLayout(bool visible);
  virtual void ShowInstallingLayout();
  virtual void HideInstallingLayout();
  virtual void ShowStartGameBtn(bool visible, bool enabled);
  virtual void SwitchToInstalling();
  virtual void ShowInstallFailLayout();
  virtual void ShowExitInstallationTips(bool visible);

  // The progress view of the download and the installation.
  virtual void SetInfoText(const std::string& text);
  virtual void SetPercentText(const std::string& text);
  virtual void SetProgress(uint32_t percent);
  virtual void SetLeftTime(int32_t seconds);
  virtual void SetInstallFailText(const std::string& text);

  // The folder and disk-space panel.
  virtual void SetInstallPath(const std::string& path);
  virtual std::string GetInstallPath() const;
  virtual void ShowDiskTips(bool is_error, const std::string& text);
  virtual void ShowDiskState(bool show);
  virtual void EnableInstallBtn(bool enable);
  // Sizes in gigabytes (2^30 bytes).
  virtual void UpdateDiskUsage(double total, double free, double need);

 protected:
  WrenlyManager* manager_;
};

}  // namespace app
