/*
 * Tests the main window's notification-area icon, its menu and the keyboard handling of its
 * dialogs, all in headless mode. A fake tray host writes each add and remove into the same call
 * log the test stages use, so the tests can check their order against manager calls such as
 * download.stop. The fixture builds a fresh WrenlyManager for each test, and Window() installs a
 * TrayWindow as that manager's main window before creating it. SendToTray talks to the hidden
 * window named in the most recent add. The close dialog's keys are checked on their own, with no
 * manager.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/ui/close_notify_info_window.h"
#include "app/ui/main_window.h"
#include "app/ui/tray_icon.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "kit/language/language_table.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"
#include "kit/window/window_messages.h"
#include "kit/window/x11_display.h"
#include "platform/message_queue.h"

using namespace app;

namespace {

// Records what reaches the notification area into the run's call log, so
// that its order against the manager's calls shows.
class FakeTrayHost : public ITrayHost {
 public:
  // Holds the fixture's log by reference, so the log must outlive the host; in the fixture log_ is
  // declared before host_, so it is built first and destroyed last.
  explicit FakeTrayHost(CallLog& log) : log_(log) {}
  // Keeps the last data so Remove and SendToTray can use its window and id; returning accept as
  // false plays a session with no tray manager.
  bool Add(const kit::TrayIconData& data) override {
    log_.push_back("tray.add");
    last = data;
    ++adds;
    return accept;
  }
  bool Remove(kit::WindowHandle window, uintptr_t id) override {
    // The icon must go while its window still exists.
    log_.push_back(platform::IsWindow(window) && id == last.id ? "tray.remove" : "tray.remove:stale");
    return true;
  }
  bool accept = true;
  int adds = 0;
  kit::TrayIconData last;

 private:
  CallLog& log_;
};

// The hooks fix the silent-run flag, turn address opening into a no-op and point the icon file at
// the test's temp folder.
class TrayWindow : public MainWindow {
 public:
  TrayWindow(WrenlyManager* manager, ITrayHost& host, bool silent, std::string icon_path)
      : MainWindow(manager, host), silent_(silent), icon_path_(std::move(icon_path)) {}

 protected:
  bool IsSilentRun() const override { return silent_; }
  void OpenAddress(const std::string&) override {}
  std::string IconFilePath() const override { return icon_path_; }

 private:
  bool silent_;
  std::string icon_path_;
};

// Removes every queued message without dispatching it, so nothing posted during one test is left
// for the next.
void DrainMessages() {
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
  }
}

class MainWindowTray : public testing::Test {
 protected:
  // Headless mode has to be set before any window exists; the language table is empty and the
  // command line holds only the program name.
  void SetUp() override {
    kit::SetHeadless(true);
    kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
    kit::LanguageTexts().LoadFromText("<Language/>");
    SetCommandLineArguments(std::vector<std::string>{"prog"});
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
  }
  void TearDown() override {
    // The manager goes before the drain, so any messages posted while it is torn down are drained
    // too.
    manager_.reset();
    DrainMessages();
    SetCommandLineArguments(std::vector<std::string>{});
    kit::SetHeadless(false);
  }

  // The manager's own window, as in a run.
  TrayWindow& Window(bool silent = false) {
    // Ownership moves to the manager, so the returned reference is valid only until main_window_
    // is reset or replaced.
    auto window = std::make_unique<TrayWindow>(manager_.get(), host_, silent, icon_path_);
    TrayWindow& result = *window;
    manager_->main_window_ = std::move(window);
    EXPECT_TRUE(result.CreateMainWindow());
    return result;
  }
  void SendToTray(kit::MessageId message, kit::LParam lparam = 0) {
    // Before any add, host_.last.window is default-constructed, so this only reaches a window once
    // Add has run.
    platform::SendMessage(host_.last.window, message, 0, lparam);
  }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  FakeTrayHost host_{log_};
  // Depends on temp_ being declared above this member, so the folder exists when the path is
  // built.
  std::string icon_path_ = temp_.Path("icon.ico");  // none until a test puts one there
  std::shared_ptr<WrenlyManager> manager_;
};

TEST_F(MainWindowTray, TheIconIsAddedOnceOutsideSilentRunsWithEveryImageOfTheIconFileAndNeverInThem) {
  // The file has to be in place before Window(), because the images are read when the window is
  // created.
  std::filesystem::copy_file(ORBWELD_SOURCE_DIR "/app/icon.ico", temp_.Path("icon.ico"));
  Window();
  EXPECT_EQ(log_, CallLog{"tray.add"});
  EXPECT_EQ(host_.last.tip, "Orbweld Downloader");
  // The tray draws from the image nearest its own size: a 64-pixel tray
  // from the 48-pixel image, not from the 32-pixel one made four times larger.
  std::vector<std::pair<int, int>> sizes;
  for (const kit::IconImage& image : host_.last.images) sizes.emplace_back(image.width, image.height);
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{48, 48}, {32, 32}}));
  EXPECT_EQ(host_.last.callback_message, CMyTrayIcon::kTrayNotifyMessage);
  EXPECT_TRUE(platform::IsWindow(host_.last.window)) << "the tray's own hidden window hears the icon";

  // Resets the first window and clears the log, so the checks below count only the silent run's
  // calls.
  manager_->main_window_.reset();
  log_.clear();
  manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
  Window(/*silent=*/true);
  // Dropping the window here means any removal it made would already be in the log when it is
  // checked.
  manager_->main_window_.reset();
  EXPECT_TRUE(log_.empty()) << "a silent run has no tray icon at all";
}

TEST_F(MainWindowTray, WithoutAnIconFileOrATrayManagerTheWindowGoesOnAndANewManagerGetsTheIconOnce) {
  host_.accept = false;  // no tray manager yet
  TrayWindow& window = Window();
  EXPECT_TRUE(window.IsCreated());
  // Nothing was copied to icon_path_, so the window carries on with an icon that has no images.
  EXPECT_TRUE(host_.last.images.empty()) << "no icon.ico";
  EXPECT_TRUE(window.TrayIcon().icon_removed());

  host_.accept = true;
  const kit::MessageId taskbar_created = platform::RegisterMessageName(kit::kTaskbarCreatedName);
  // Sending the registered taskbar-created message plays a tray manager starting up, and this time
  // the host accepts the add.
  SendToTray(taskbar_created);
  EXPECT_EQ(log_, (CallLog{"tray.add", "tray.add"}));
  EXPECT_FALSE(window.TrayIcon().icon_removed());
  // A restarted tray manager announces itself again: the icon is put back, not doubled.
  SendToTray(taskbar_created);
  EXPECT_EQ(log_, (CallLog{"tray.add", "tray.add", "tray.remove", "tray.add"}));
}

TEST_F(MainWindowTray, DestroyRemovesTheIconOnceBeforeTheHiddenWindowAndBeforeTheManagerExits) {
  // A download stage is installed so that stopping it during destruction shows up in the log.
  manager_->current_stage_ = std::make_unique<TestDownloadFile>(manager_.get(), log_, script_);
  TrayWindow& window = Window();
  // The handle is kept before destruction so the test can check afterwards that the hidden window
  // has gone too.
  const kit::WindowHandle hidden = host_.last.window;
  platform::DestroyWindow(window.GetHWND());
  // The removal is not stale, so it ran while the hidden window still existed, and it came before
  // the stage stopped.
  EXPECT_EQ(log_, (CallLog{"tray.add", "tray.remove", "download.stop"}));
  EXPECT_FALSE(platform::IsWindow(hidden));
  manager_->main_window_.reset();
  EXPECT_EQ(log_.size(), 3u) << "destroying the window object afterwards removes nothing";
}

TEST_F(MainWindowTray, TheTrayAndItsMenuReachTheWindowsHandlers) {
  // The commands sent further down use these ids, so the menu table is pinned here first.
  EXPECT_EQ(TrayMenuItems().size(), 2u);
  EXPECT_EQ(TrayMenuItems()[0].text, "打开");
  EXPECT_EQ(TrayMenuItems()[0].command, 40004u);
  EXPECT_EQ(TrayMenuItems()[1].text, "退出");
  EXPECT_EQ(TrayMenuItems()[1].command, 40003u);

  TrayWindow& window = Window();
  // A double click on the icon brings a hidden window back.
  window.Hide();
  SendToTray(CMyTrayIcon::kTrayNotifyMessage, kit::kLButtonDblClkMessage);
  EXPECT_TRUE(window.IsVisible());
  // A right-button release opens the menu; without a display it cannot show, and nothing else happens.
  SendToTray(CMyTrayIcon::kTrayNotifyMessage, kit::kRButtonUpMessage);
  EXPECT_TRUE(window.IsCreated());

  // The menu's commands, as the menu sends them.
  window.Hide();
  window.SendMessage(kit::kCommandMessage, TrayMenuItems()[0].command, 0);
  EXPECT_TRUE(window.IsVisible()) << "打开 shows the window";

  // Puts the manager mid-download with a close notice pending and the remove flag set, which is
  // the case where exiting has to ask first.
  manager_->state_ = kStageDownloadFile;
  manager_->need_close_notify_ = true;
  manager_->remove_install_dir_ = true;
  window.SendMessage(kit::kCommandMessage, TrayMenuItems()[1].command, 0);
  EXPECT_TRUE(window.PaintManager().FindControl("ExitInstallContainer")->IsVisible())
      << "退出 asks first while downloading, as the close button does";
  EXPECT_TRUE(manager_->remove_install_dir_) << "unlike the close button, the menu keeps the remove flag";
}

// ---- keyboard ----

TEST_F(MainWindowTray, TabStaysInsideTheOpenDialogAndReturnOnItsFocusedButtonPressesThatButton) {
  // A preset limit lets the Cancel check show that the value did not change.
  manager_->speed_limit_ = 2048;
  TrayWindow& window = Window();
  kit::CPaintManagerUI& pm = window.PaintManager();
  // Modifier bits go in the lparam of the key-down message.
  const auto press = [&](kit::Key key, unsigned modifiers = 0) {
    window.SendMessage(kit::kKeyDownMessage, static_cast<kit::WParam>(key), modifiers);
  };
  const auto focus = [&] { return pm.GetFocus() != nullptr ? pm.GetFocus()->GetName() : std::string("(none)"); };

  window.ShowSpeedDialog(true);
  std::vector<std::string> visited;
  // Seven presses walk the dialog's six focusable controls and then wrap back to the first.
  for (int i = 0; i < 7; ++i) {
    press(kit::Key::kTab);
    visited.push_back(focus());
  }
  // The dimming mask keeps everything else out of reach, as it does for the pointer.
  EXPECT_EQ(visited, (std::vector<std::string>{"SSDlgClose", "SSDlgOptNoLimit", "SSDlgOptLimit", "SSDlgSpeedEdit",
                                               "SSDlgOK", "SSDlgCancel", "SSDlgClose"}));
  // Shift+Tab from SSDlgClose goes backwards across the wrap to the last control.
  press(kit::Key::kTab, kit::kShift);
  EXPECT_EQ(focus(), "SSDlgCancel");
  EXPECT_TRUE(pm.IsFocusShown(pm.GetFocus()));

  // Return on the focused Cancel cancels; it does not press the dialog's OK.
  pm.FindControl("SSDlgSpeedEdit")->SetText("512");
  press(kit::Key::kReturn);
  EXPECT_FALSE(pm.FindControl("SetSpeedDlgCtn")->IsVisible());
  EXPECT_EQ(manager_->speed_limit_, 2048);

  // With the dialog closed, Tab reaches the window's own controls again.
  press(kit::Key::kTab);
  EXPECT_NE(focus(), "(none)");
  // rfind with position 0 finds only a prefix, so this fails whenever focus is still on a control
  // whose name starts with SSDlg.
  EXPECT_NE(focus().rfind("SSDlg", 0), 0u) << focus();
}

// Records every action the dialog takes as a string, so each case can compare the exact sequence.
class DialogActions : public CloseNotifyActions {
 public:
  void ShowMainWindow() override { calls.push_back("show"); }
  void SetRunAtStartup(bool remove) override { calls.push_back(remove ? "startup:remove" : "startup:write"); }
  void Exit() override { calls.push_back("exit"); }
  void SetSpeedLimit(int limit) override { calls.push_back("limit:" + std::to_string(limit)); }
  std::vector<std::string> calls;
};

// Has no fixture, so it sets headless mode itself and resets it at the end.
TEST(DialogKeys, TheCloseDialogTakesReturnAsItsConfirmationAndEscapeAsCancel) {
  kit::SetHeadless(true);
  kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
  struct Case {
    kit::Key key;
    std::vector<std::string> calls;
  };
  // Return confirms by writing the startup entry and then exiting, Escape only shows the main
  // window, and any other key such as Left does nothing.
  const Case cases[] = {
      {kit::Key::kReturn, {"startup:write", "exit"}},
      {kit::Key::kEscape, {"show"}},
      {kit::Key::kLeft, {}},
  };
  for (const Case& c : cases) {
    DialogActions actions;
    // A new dialog and a new recorder for each case keep calls from building up between keys.
    CloseNotifyInfoWindow dialog(&actions);
    ASSERT_NE(dialog.Create(nullptr, "close", kit::kStyleVisible, 0), nullptr);
    dialog.SendMessage(kit::kKeyDownMessage, static_cast<kit::WParam>(c.key), 0);
    EXPECT_EQ(actions.calls, c.calls) << static_cast<int>(c.key);
  }
  kit::SetHeadless(false);
}

}  // namespace
