#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/stage_base.h"
#include "framework/config/config_store.h"
#include "framework/window/orrin_wnd_msg_processor.h"

namespace app {

class MainWindow;

// What the install stage posts to its own window.
constexpr platform::MessageId WM_INSTALL_START_FAILED = 0x51BC;  // wparam 7200102, lparam system error
constexpr platform::MessageId WM_INSTALL_EXE_MISSING = 0x51BD;   // wparam 7200101
constexpr platform::MessageId WM_INSTALL_STAGE_FAILED = 0x51BE;  // wparam code, lparam value; posted by nobody

// Installation after the download: checks that the downloaded launcher is a
// regular file inside the install folder, reports the download, starts the
// game's installer (the launcher run with "-i") for the game that needs one,
// and then counts five seconds down on its own window's timer before it
// reports success. The installer runs on by itself after the stage ends.
// UI thread only.
class StageInstallGame : public StageBase, public framework::CConfig, public framework::OrrinWndMsgProcessor {
 public:
  explicit StageInstallGame(WrenlyManager* owner);
  ~StageInstallGame() override;

  bool Init() override;
  bool UnInit() override;
  void run() override;
  // Starts the installer when the game needs one; false only when it was
  // needed and could not be started.
  bool StartInstaller();
  platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message,
                                 platform::WParam wparam, platform::LParam lparam) override;

  // The installer's argument vector: the launcher, "-i", the user install
  // parameters split as a Windows command line, and "/SourceId=<id>" when the
  // source id is not empty.
  std::vector<std::string> InstallerArguments() const;
  // The same as one command line, as the installer's log line shows it: "-i ",
  // the user install parameters as written (quotes kept), then " /SourceId="
  // and the source id when there is one.
  std::string InstallerCommandLine() const;

  std::string launcher_path;
  std::string install_path;
  MainWindow* main_window = nullptr;
  std::string percent_text;
  std::string installing_text;
  std::string user_install_para;
  int32_t countdown = 0;
  std::string source_id;
  std::string game_id_text;

 protected:
  // The countdown's one-second timer on the stage's window; tests tick it
  // themselves.
  virtual void SetCountdownTimer(bool running);
  // Starts the installer detached; 0 or the system error.
  virtual int StartProcess(const std::vector<std::string>& argv);

 private:
  void ReportLauncherMissing();
};

}  // namespace app
