#include "app/support/test_stages.h"

#include <filesystem>

#include "app/wrenly_manager.h"

namespace app {

TestSelectDir::TestSelectDir(WrenlyManager* owner, CallLog& log, const TestScript& script)
    : StageSelectDir(owner), log_(log), script_(script) {}
// Fails only in the stage whose type equals the script's failing_init_type, so one test can break
// exactly one stage's setup.
bool TestSelectDir::Init() { return script_.failing_init_type != type; }
void TestSelectDir::run() {
  SetCurrent();
  log_.push_back("select_dir.run");
}
bool TestSelectDir::Revalidate() { return script_.folder_valid; }
void TestSelectDir::DoSureDir() {
  // As the real stage: create the folder when missing and say whether it did.
  std::error_code ignored;
  // This must be checked before create_directories, which succeeds whether or not the folder was
  // there; the answer tells RecordConfirmedInstallDir whether the folder is new.
  const bool existed = std::filesystem::exists(script_.folder, ignored);
  std::filesystem::create_directories(script_.folder, ignored);
  install_path = script_.folder;
  manager->RecordConfirmedInstallDir(install_path, !existed);
  // Only a folder this call created sets remove_install_dir_; an existing folder leaves the flag
  // as it was.
  if (!existed) manager->remove_install_dir_ = true;
  log_.push_back("select_dir.sure");
}
void TestSelectDir::ShowValidity(bool valid) { log_.push_back(valid ? "select_dir.valid" : "select_dir.invalid"); }
bool TestSelectDir::UnInit() {
  log_.push_back("select_dir.uninit");
  return true;
}

TestDownloadFile::TestDownloadFile(WrenlyManager* owner, CallLog& log, const TestScript& script)
    : StageDownloadFile(owner), log_(log), script_(script) {}
bool TestDownloadFile::Init() { return script_.failing_init_type != type; }
void TestDownloadFile::run() {
  SetCurrent();
  // The entry carries download_dir, e.g. "download.run:/tmp/x", so a test sees the folder the
  // stage held when it ran.
  log_.push_back("download.run:" + download_dir);
}
std::string TestDownloadFile::GetLauncherPath() { return script_.launcher_path; }
void TestDownloadFile::RetryDownload() { log_.push_back("download.retry"); }
void TestDownloadFile::StopDownload() { log_.push_back("download.stop"); }
bool TestDownloadFile::UnInit() {
  log_.push_back("download.uninit");
  return true;
}

TestInstallGame::TestInstallGame(WrenlyManager* owner, CallLog& log, const TestScript& script)
    : StageInstallGame(owner), log_(log), script_(script) {}
bool TestInstallGame::Init() { return script_.failing_init_type != type; }
void TestInstallGame::run() {
  SetCurrent();
  // Both paths go into one entry, split by '|', so a single comparison checks what the install
  // stage received.
  log_.push_back("install.run:" + launcher_path + "|" + install_path);
}
bool TestInstallGame::UnInit() {
  log_.push_back("install.uninit");
  return true;
}

TestCompleted::TestCompleted(WrenlyManager* owner, CallLog& log, const TestScript& script)
    : StageCompleted(owner), log_(log), script_(script) {}
bool TestCompleted::Init() { return script_.failing_init_type != type; }
void TestCompleted::RestartGame() { log_.push_back("completed.restart"); }
void TestCompleted::run() {
  SetCurrent();
  log_.push_back("completed.run:" + launcher_path);
}
bool TestCompleted::UnInit() {
  log_.push_back("completed.uninit");
  return true;
}

TestMainWindow::TestMainWindow(WrenlyManager* owner, CallLog& log, const TestScript& script)
    : MainWindow(owner), log_(log), script_(script) {
  // A window exists only when the script asks for one, and CreateMainWindow then reports success
  // by whether it is non-null.
  if (script.window_exists) {
    window_ = platform::CreateWindow(platform::kStaticClassName, "Orbweld Downloader");
  }
}
TestMainWindow::~TestMainWindow() {
  // Only a window this object created is destroyed.
  if (window_ != nullptr) platform::DestroyWindow(window_);
}
bool TestMainWindow::CreateMainWindow() {
  log_.push_back("window.create");
  return window_ != nullptr;
}
platform::WindowHandle TestMainWindow::GetHWND() const { return window_; }
// Usable requires both an existing window and the script's display_found flag; either being false
// makes it unusable.
bool TestMainWindow::IsUsable() const { return WindowExists() && script_.display_found; }
void TestMainWindow::Hide() { log_.push_back("window.hide"); }
void TestMainWindow::PostCloseMessage() { log_.push_back("window.close"); }
void TestMainWindow::ShowAndActivate() { log_.push_back("window.show"); }
void TestMainWindow::ShowInstallFailLayout() { log_.push_back("window.fail_layout"); }
void TestMainWindow::ShowExitInstallationTips(bool) { log_.push_back("window.exit_tips"); }
void TestMainWindow::SwitchToInstalling() { log_.push_back("window.installing"); }

std::unique_ptr<MainWindow> TestFactory::CreateMainWindow(WrenlyManager& manager) {
  return std::make_unique<TestMainWindow>(&manager, log_, script_);
}
std::unique_ptr<StageSelectDir> TestFactory::CreateSelectDir(WrenlyManager& manager) {
  return std::make_unique<TestSelectDir>(&manager, log_, script_);
}
std::unique_ptr<StageDownloadFile> TestFactory::CreateDownloadFile(WrenlyManager& manager) {
  // Returns nullptr when the script turns the stage off, so the manager is given no download stage
  // at all.
  return script_.make_download ? std::make_unique<TestDownloadFile>(&manager, log_, script_) : nullptr;
}
std::unique_ptr<StageInstallGame> TestFactory::CreateInstallGame(WrenlyManager& manager) {
  return script_.make_install ? std::make_unique<TestInstallGame>(&manager, log_, script_) : nullptr;
}
std::unique_ptr<StageCompleted> TestFactory::CreateCompleted(WrenlyManager& manager) {
  return script_.make_completed ? std::make_unique<TestCompleted>(&manager, log_, script_) : nullptr;
}

}  // namespace app
