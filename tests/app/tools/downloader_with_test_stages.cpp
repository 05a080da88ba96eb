// The downloader's start-up and manager with scripted stages in place of the
// real ones, so tests can run whole processes through chosen roads.
//   ORBWELD_TEST_ROAD=wait              the folder stage waits for ever
//                                       (after printing "ready")
//   ORBWELD_TEST_ROAD=download_fail:N   the folder is confirmed, the download fails with N
//   ORBWELD_TEST_ROAD=download_wait     the folder is confirmed, the download waits
//                                       for ever (after printing "downloading")
//   ORBWELD_TEST_ROAD=complete          every stage succeeds
//   ORBWELD_TEST_ROAD=language          prints the run's language and the text
//                                       "TIPS_DOWNLOADING" as the main window
//                                       would see them, then quits
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/downloader_main.h"
#include "app/exit_status.h"
#include "app/language_file.h"
#include "app/stage_messages.h"
#include "app/stages/stage_completed.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_install_game.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/main_window.h"
#include "app/ui_language.h"
#include "app/wrenly_manager.h"

using namespace framework;
using namespace app;

namespace {

std::string Road() {
  const char* road = std::getenv("ORBWELD_TEST_ROAD");
  return road != nullptr ? road : "";
}

void Post(app::WrenlyManager* manager, platform::MessageId message, int code) {
  platform::PostMessage(manager->HiddenWindow(), message, static_cast<platform::WParam>(code), 0);
}

class RoadSelectDir : public StageSelectDir {
 public:
  using StageSelectDir::StageSelectDir;
  void run() override {
    SetCurrent();
    if (Road() == "wait") {
      std::printf("ready\n");
      std::fflush(stdout);
    } else if (Road() == "language") {
      manager->Quit();
    }
  }
  bool Revalidate() override { return Road() != "wait"; }
  void DoSureDir() override {
    install_path = "/nonexistent/orbweld-test-game";
    Post(manager, app::WM_STAGE_SUCCESS, 0);
  }
};

class RoadDownload : public StageDownloadFile {
 public:
  using StageDownloadFile::StageDownloadFile;
  void run() override {
    SetCurrent();
    const std::string road = Road();
    if (road.rfind("download_fail:", 0) == 0) {
      Post(manager, app::WM_STAGE_FAILED, std::atoi(road.c_str() + 14));
    } else if (road == "download_wait") {
      std::printf("downloading\n");
      std::fflush(stdout);
    } else {
      Post(manager, app::WM_STAGE_SUCCESS, 0);
    }
  }
};

class RoadInstall : public StageInstallGame {
 public:
  using StageInstallGame::StageInstallGame;
  void run() override {
    SetCurrent();
    Post(manager, app::WM_STAGE_SUCCESS, 0);
  }
};

class RoadCompleted : public StageCompleted {
 public:
  using StageCompleted::StageCompleted;
  void run() override {
    SetCurrent();
    Post(manager, app::WM_STAGE_SUCCESS, 0);
  }
};

// A main window that is never created: the roads drive the stages and the
// exit status, and a failure must find no window to wait on.
class WindowlessMainWindow : public app::MainWindow {
 public:
  using app::MainWindow::MainWindow;
  bool CreateMainWindow() override { return false; }
};

class RoadFactory : public ManagerFactory {
 public:
  std::unique_ptr<app::MainWindow> CreateMainWindow(WrenlyManager& m) override {
    if (Road() == "language") {
      std::printf("language:%s text:%s\n", app::ResolveUiLanguage("").c_str(), app::GetLangText("TIPS_DOWNLOADING").c_str());
      std::fflush(stdout);
    }
    return std::make_unique<WindowlessMainWindow>(&m);
  }
  std::unique_ptr<app::StageSelectDir> CreateSelectDir(WrenlyManager& m) override {
    return std::make_unique<RoadSelectDir>(&m);
  }
  std::unique_ptr<app::StageDownloadFile> CreateDownloadFile(WrenlyManager& m) override {
    return std::make_unique<RoadDownload>(&m);
  }
  std::unique_ptr<app::StageInstallGame> CreateInstallGame(WrenlyManager& m) override {
    return std::make_unique<RoadInstall>(&m);
  }
  std::unique_ptr<app::StageCompleted> CreateCompleted(WrenlyManager& m) override {
    return std::make_unique<RoadCompleted>(&m);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  app::SetCommandLineArguments(argc, argv);
  return app::FinishRun(app::RunDownloader(argc, argv, std::make_unique<RoadFactory>()));
}
