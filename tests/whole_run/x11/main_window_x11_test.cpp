#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "whole_run/x11/fake_desktop.h"
#include "whole_run/x11/program_run.h"
#include "whole_run/x11/window_manager.h"

namespace whole_run {
namespace {

namespace fs = std::filesystem;

constexpr milliseconds kExitWait{8000};

// A game that keeps downloading for the length of a case: the publisher
// sends 20 KB a second.
Game SlowGame() { return {{120000, 60000, 30000}, {"throttle,20000"}}; }

// An English text of the window, as the language file gives it.
std::string EnglishText(const std::string& id) {
  const std::string file = ReadFileBytes(std::string(ORBWELD_SOURCE_DIR) + "/res/language/en_US.xml");
  std::smatch found;
  const std::regex text("id=\"" + id + "\" value=\"([^\"]*)\"");
  return std::regex_search(file, found, text) ? found[1].str() : "";
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ProgramRun::HaveDisplay(&why)) GTEST_SKIP() << why;
  }

  // Waits until the staging folder holds more than `bytes`.
  static bool StagingGrowsBeyond(const std::string& install, uint64_t bytes) {
    return ProgramRun::WaitUntil([&] { return ProgramRun::StagedBytes(install) > bytes; }, milliseconds(15000));
  }

  ProgramRun run_;
};

using MainWindowX11 = DisplayTest;
using TrayX11 = DisplayTest;

// The folder chosen with the kit's folder dialog; closing during the
// download asks first: Cancel lets it go on, confirming ends the run and
// keeps the folder (and the staging folder, for a later resume).
TEST_F(MainWindowX11, ClosingMidDownloadAsksFirstThenGoesOnOrEndsKeepingTheFolder) {
  ASSERT_NO_FATAL_FAILURE(run_.StartPublisher(SlowGame()));
  ASSERT_NO_FATAL_FAILURE(run_.PrepareProgram());
  run_.StartProgram();

  const std::string chosen = run_.Path("library");
  const std::string install = chosen + "/Orbweld";
  ASSERT_TRUE(run_.Click("ButtonBrowse"));
  const std::string dialog = "Please select a path";
  ASSERT_TRUE(run_.TypeInto("path", chosen, dialog));
  ASSERT_TRUE(run_.WaitForWindow(dialog, [&](const WindowLayout& w) { return w.Find("path")->text == chosen; }));
  ASSERT_TRUE(run_.Click("OK", dialog));
  ASSERT_TRUE(run_.WaitForWindow(kCaption, [&](const WindowLayout& w) {
    return w.Find("txt_install_path")->text == install && w.Find("btn_install")->enabled;
  })) << run_.TextOf("txt_install_path");

  ASSERT_TRUE(run_.Click("btn_install"));
  ASSERT_TRUE(StagingGrowsBeyond(install, 0));
  ASSERT_TRUE(run_.Click("ButtonClose"));
  ASSERT_TRUE(run_.WaitShown("ExitInstallContainer"));
  EXPECT_EQ(run_.TextOf("txt_cancel_tips"), EnglishText("TIPS_CLOSE_DOWNLOAD"));
  EXPECT_EQ(run_.WaitExit(milliseconds(300)), std::nullopt) << "asked, not ended";

  ASSERT_TRUE(run_.Click("ButtonUICancel"));
  ASSERT_TRUE(run_.WaitShown("ExitInstallContainer", false));
  EXPECT_TRUE(StagingGrowsBeyond(install, ProgramRun::StagedBytes(install))) << "the download goes on";

  ASSERT_TRUE(run_.Click("ButtonClose"));
  ASSERT_TRUE(run_.Click("ButtonUISure"));
  EXPECT_EQ(run_.WaitExit(kExitWait), 0);
  EXPECT_TRUE(fs::is_directory(install));
  EXPECT_GT(ProgramRun::StagedBytes(install), 0u) << "what arrived stays for a later resume";
}

// Alt+F4 under a real window manager during the download asks first, as the
// close button does: Cancel lets the download go on; confirming ends the run
// and keeps the folder this run created (the close button's choice).
TEST_F(MainWindowX11, AltF4MidDownloadAsksFirstAndCancelGoesOn) {
  std::string why;
  if (!WindowManager::Installed(&why)) GTEST_SKIP() << why;
  const WindowManager window_manager(run_.Path("wm-home"));
  ASSERT_TRUE(window_manager.managing());
  ASSERT_NO_FATAL_FAILURE(run_.StartPublisher(SlowGame()));
  ASSERT_NO_FATAL_FAILURE(run_.PrepareProgram());
  run_.StartProgram();
  const std::string install = run_.Path("games/Orbweld");
  ASSERT_TRUE(run_.InstallInto(install));
  ASSERT_TRUE(StagingGrowsBeyond(install, 0));

  ProgramRun::Xdotool("key alt+F4");
  ASSERT_TRUE(run_.WaitShown("ExitInstallContainer")) << "asked, not ended";
  EXPECT_EQ(run_.TextOf("txt_cancel_tips"), EnglishText("TIPS_CLOSE_DOWNLOAD"));
  EXPECT_EQ(run_.WaitExit(milliseconds(300)), std::nullopt);
  ASSERT_TRUE(run_.Click("ButtonUICancel"));
  ASSERT_TRUE(run_.WaitShown("ExitInstallContainer", false));
  EXPECT_TRUE(StagingGrowsBeyond(install, ProgramRun::StagedBytes(install))) << "the download goes on";

  ProgramRun::Xdotool("key alt+F4");
  ASSERT_TRUE(run_.Click("ButtonUISure"));
  EXPECT_EQ(run_.WaitExit(kExitWait), 0);
  EXPECT_TRUE(fs::is_directory(install));
}

// Options checks the folder and opens the settings view, whose boxes the
// install click reads; Back returns to the folder view.
TEST_F(MainWindowX11, OptionsOpensTheSettingsViewAndBackReturnsToTheFolder) {
  ASSERT_NO_FATAL_FAILURE(run_.StartPublisher(SlowGame()));
  ASSERT_NO_FATAL_FAILURE(run_.PrepareProgram());
  run_.StartProgram();
  ASSERT_TRUE(run_.Click("ButtonUISetting"));
  ASSERT_TRUE(run_.WaitShown("AdvanceSettingLayout"));
  for (const char* shown : {"GameAtRun", "UserInstallPara", "ButtonUISettingBack"}) {
    EXPECT_TRUE(run_.WaitShown(shown)) << shown;
  }
  for (const char* hidden : {"InstallPathLayout", "btn_install"}) {
    EXPECT_TRUE(run_.WaitShown(hidden, false)) << hidden;
  }
  ASSERT_TRUE(run_.Click("GameAtRun"));
  EXPECT_TRUE(run_.WaitForWindow(kCaption, [](const WindowLayout& w) { return w.Find("GameAtRun")->selected; }));

  ASSERT_TRUE(run_.Click("ButtonUISettingBack"));
  EXPECT_TRUE(run_.WaitShown("AdvanceSettingLayout", false));
  EXPECT_TRUE(run_.WaitShown("InstallPathLayout"));
  EXPECT_TRUE(run_.WaitShown("btn_install"));
  EXPECT_TRUE(run_.WaitShown("ButtonUISetting"));
}

// While the stage retries a failed download, the player reads why over the
// progress instead of an unchanged percentage.
TEST_F(MainWindowX11, TheRetriesTextShowsOverTheInstallingView) {
  // The first request for a data file is refused, which ends the first
  // session; the stage's retry then takes its time.
  ASSERT_NO_FATAL_FAILURE(
      run_.StartPublisher({{120000, 60000}, {"status,404,1,/files/game/data/0000.dat", "throttle,20000"}}));
  ASSERT_NO_FATAL_FAILURE(run_.PrepareProgram("", /*retry_times=*/2));
  run_.StartProgram();
  const std::string install = run_.Path("games/Orbweld");
  ASSERT_TRUE(run_.InstallInto(install));
  EXPECT_TRUE(run_.WaitForWindow(
      kCaption,
      [](const WindowLayout& w) {
        const ControlState* text = w.Find("TextUIInstallFail");
        return w.Find("InstallingLayout")->shown && text->shown &&
               text->text.rfind("Download failed, retrying(", 0) == 0;
      },
      milliseconds(20000)))
      << run_.TextOf("TextUIInstallFail");
}

// btn_stop then Sure ends the run and removes the install folder only when
// this run created it; a folder that held the player's files keeps them.
TEST_F(MainWindowX11, StopThenSureRemovesOnlyAFolderThisRunCreated) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "the folder existed" : "this run created the folder");
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.StartPublisher(SlowGame()));
    ASSERT_NO_FATAL_FAILURE(run.PrepareProgram());
    const std::string install = run.Path("games/Orbweld");
    if (existed) {
      fs::create_directories(install);
      std::ofstream(install + "/my notes.txt") << "mine";
    }
    run.StartProgram();
    ASSERT_TRUE(run.InstallInto(install));
    ASSERT_TRUE(StagingGrowsBeyond(install, 0));

    ASSERT_TRUE(run.Click("btn_stop"));
    ASSERT_TRUE(run.WaitShown("ExitInstallContainer"));
    EXPECT_EQ(run.TextOf("txt_cancel_tips"), EnglishText("TIPS_CANCEL_DOWNLOAD"));
    ASSERT_TRUE(run.Click("ButtonUISure"));
    EXPECT_EQ(run.WaitExit(kExitWait), 0);
    EXPECT_EQ(fs::exists(install), existed);
    if (existed) {
      EXPECT_EQ(ReadFileBytes(install + "/my notes.txt"), "mine");
    }
  }
}

// The icon docks once, whether the tray manager was there first or starts
// after the window; a double click brings the minimised window back; the
// tray menu's "退出" ends the run.
TEST_F(TrayX11, TheIconDocksOnceShowsTheMinimisedWindowAndItsMenuQuits) {
  for (const bool manager_first : {true, false}) {
    SCOPED_TRACE(manager_first ? "the tray manager was there first" : "the tray manager starts later");
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.connected());
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.StartPublisher(SlowGame()));
    ASSERT_NO_FATAL_FAILURE(run.PrepareProgram());
    if (manager_first) desktop.StartTray();
    run.StartProgram();
    ASSERT_TRUE(run.WaitShown("btn_install"));
    if (!manager_first) {
      EXPECT_EQ(desktop.docks(), 0);
      desktop.StartTray();
    }
    ASSERT_TRUE(ProgramRun::WaitUntil([&] { return desktop.docks() > 0; }, milliseconds(15000)));
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(desktop.docks(), 1) << "the manager gets the icon once";

    const std::string at = std::to_string(desktop.IconX()) + " " + std::to_string(desktop.IconY());
    if (!manager_first) {
      ASSERT_TRUE(run.Click("ButtonMin"));
      ASSERT_TRUE(ProgramRun::WaitUntil([&] { return !desktop.IsMapped(kCaption); }, milliseconds(15000)));
      ProgramRun::Xdotool("mousemove --sync " + at + " click --repeat 2 --delay 80 1");
      EXPECT_TRUE(ProgramRun::WaitUntil([&] { return desktop.IsMapped(kCaption); }, milliseconds(15000)))
          << "a double click on the icon shows the window";
      ProgramRun::Xdotool("click 3");  // the pointer is on the icon already
    } else {
      ProgramRun::Xdotool("mousemove --sync " + at + " click 3");
    }
    ASSERT_TRUE(run.ClickText("退出", "menu"));
    EXPECT_EQ(run.WaitExit(kExitWait), 0);
  }
}

}  // namespace
}  // namespace whole_run
