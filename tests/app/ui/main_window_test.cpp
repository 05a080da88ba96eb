/*
 * Builds the real main window headless, with the skin from the source tree, a small language table
 * and a WrenlyManager whose test factory writes calls to log_ and follows script_. Tests drive it
 * through notifications, window messages and direct calls, and check controls, manager fields and
 * rendered pixels. ProbeWindow lets a test choose the silent-run answer and records the addresses
 * it would open. Every test makes its window through Window(), which replaces any earlier one, so
 * a loop gets a fresh window per case. TearDown destroys the window before the manager it points
 * into, then drains the message queue so nothing queued reaches the next test.
 */
#include "app/ui/main_window.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/services/repo_messages.h"
#include "app/services/report_messages.h"
#include "app/stage_messages.h"
#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/bus/comm_center.h"
#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "kit/language/language_table.h"
#include "kit/resources/resources.h"
#include "kit/window/window_messages.h"
#include "kit/window/x11_display.h"
#include "platform/message_queue.h"

using namespace app;

namespace {

// Holds only the ids these tests check. The disk templates are formatted with %.1f and %s, so a
// 100 GB total reads "Total 100.0 GB".
constexpr char kLanguage[] =
    "<Language>"
    "<Text id=\"TIPS_CANCEL_DOWNLOAD\" value=\"cancel and remove\"/>"
    "<Text id=\"TIPS_CLOSE_DOWNLOAD\" value=\"close and keep\"/>"
    "<Text id=\"TXT_DISK_TOTAL_SIZE\" value=\"Total %.1f GB\"/>"
    "<Text id=\"TXT_DISK_USED_SIZE\" value=\"Used %.1f GB\"/>"
    "<Text id=\"TXT_DISK_FREE_SIZE\" value=\"Free %s\"/>"
    "</Language>";

// The real window, with the silent flag and the browser in the test's hands.
class ProbeWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  // Read through IsSilentRun; Window() sets it before CreateMainWindow, since creation decides
  // whether the window shows.
  bool silent = false;
  std::vector<std::string> opened;

 protected:
  bool IsSilentRun() const override { return silent; }
  void OpenAddress(const std::string& address) override { opened.push_back(address); }
};

// Removes every pending message without dispatching it.
void DrainMessages() {
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
  }
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Headless mode and the skin folder must be set before any window is built. The command line
    // holds only the program name, so no flag reaches the window.
    kit::SetHeadless(true);
    kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
    kit::LanguageTexts().LoadFromText(kLanguage);
    SetCommandLineArguments(std::vector<std::string>{"prog"});
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
    temp_.WriteFile("Quilldrop.xml",
                    "<?xml version=\"1.0\"?>\n<Quilldrop><GameParam><UserInstallPara>/quiet</UserInstallPara>"
                    "</GameParam></Quilldrop>\n");
    // The config file sets the installer parameter to /quiet.
    manager_->config_.SetFile(temp_.Path("Quilldrop.xml"), false);
  }
  void TearDown() override {
    // The window holds the manager as a raw pointer, so it must go first.
    window_.reset();
    manager_.reset();
    DrainMessages();
    SetCommandLineArguments(std::vector<std::string>{});
    kit::SetHeadless(false);
  }

  ProbeWindow& Window(bool silent = false) {
    // Replacing the pointer destroys any earlier window. EXPECT rather than ASSERT lets the
    // reference be returned even if creation fails.
    window_ = std::make_unique<ProbeWindow>(manager_.get());
    window_->silent = silent;
    EXPECT_TRUE(window_->CreateMainWindow());
    return *window_;
  }
  // Gives null for an unknown name; Visible and Notify dereference it, so the name must exist in
  // the skin.
  kit::CControlUI* Control(const char* name) { return window_->PaintManager().FindControl(name); }
  template <class T>
  T* As(const char* name) {
    // Gives null when the control is not of class T.
    return dynamic_cast<T*>(Control(name));
  }
  bool Visible(const char* name) { return Control(name)->IsVisible(); }
  void Notify(const char* name, const char* type) {
    // Delivered straight to the window's Notify, not through the paint manager.
    kit::Notification notification{type, Control(name)};
    window_->Notify(notification);
  }
  void Click(const char* name) { Notify(name, "click"); }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  std::shared_ptr<WrenlyManager> manager_;
  std::unique_ptr<ProbeWindow> window_;
};

// ---- structure ----

TEST_F(MainWindowTest, ASilentRunIsNeverShownAndStillReportsItsLaunch) {
  std::vector<std::string> actions;
  framework::control_base report_service;
  // Registered before the window is built, so the launch report sent during creation is caught;
  // exactly one action is expected.
  report_service.register_typed_service<i_service_data_report>(
      [&](std::shared_ptr<i_service_data_report> report) { actions.push_back(report->action); });
  ProbeWindow& window = Window(/*silent=*/true);
  EXPECT_TRUE(window.IsCreated());
  EXPECT_FALSE(window.IsVisible());
  window.ShowExitInstallationTips(true);
  EXPECT_FALSE(window.IsVisible()) << "restoring a hidden window must not show it";
  EXPECT_EQ(actions, std::vector<std::string>{"launch_downloader"});
}

// The skins come from outside the program: whatever file stands for the
// banner, the window is painted, with the image decoded within the size it
// declares, or, refused, with the banner's colour.
TEST_F(MainWindowTest, TheWindowIsPaintedWhateverFileHoldsItsBanner) {
  // Each case copies one corpus image over banner.png in a fresh copy of res, so one case's banner
  // never reaches the next.
  const std::string seeds = ORBWELD_SOURCE_DIR "/tests/fuzz/corpus/image_decode/";
  // The pixel expected where the image is refused and the banner layout's own colour shows.
  constexpr uint32_t kBannerColour = 0xFF2B5797u;
  const struct {
    const char* file;
    uint32_t banner;  // the banner's middle pixel
  } cases[] = {
      {"jpeg_huffman_table_of_1785_codes.jpg", kBannerColour},
      {"png_48x48_inflating_to_256mib.png", 0xFF3CB44Bu},  // 48 x 48 green pixels, stretched
      {"png_image_data_of_2gib.png", kBannerColour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TempFolder skin;
    std::filesystem::copy(ORBWELD_SOURCE_DIR "/res", skin.path(), std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(seeds + c.file, skin.Path("banner.png"),
                               std::filesystem::copy_options::overwrite_existing);
    // Set before Window(), so the new window loads its skin from this case's copy.
    kit::SkinResources().UseFolder(skin.path());
    ProbeWindow& window = Window();
    window.PaintManager().Render();
    const kit::Rect banner = Control("BannerLayout")->GetPos();
    cairo_surface_t* surface = window.PaintManager().GetSurface();
    cairo_surface_flush(surface);
    const int x = (banner.left + banner.right) / 2;
    const int y = (banner.top + banner.bottom) / 2;
    // The row starts at data plus y times the stride, which can exceed four bytes times the width;
    // x then indexes 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[x], c.banner)
        << std::hex << reinterpret_cast<const uint32_t*>(row)[x];
    // The window goes before its skin folder is removed at the end of the iteration.
    window_.reset();
  }
}

TEST_F(MainWindowTest, GuardedViewsDoNothingBeforeCreationAndAfterDestruction) {
  const std::vector<std::function<void(MainWindow&)>> views = {
      [](MainWindow& w) { w.SetInfoText("info"); },
      [](MainWindow& w) { w.SetPercentText("42"); },
      [](MainWindow& w) { w.SetSpeed(2048); },
      [](MainWindow& w) { w.SetProgress(50); },
      [](MainWindow& w) { w.SetLeftTime(61); },
      [](MainWindow& w) { w.SetInstallPath("/x"); },
      [](MainWindow& w) { w.ShowDiskTips(true, "error"); },
      [](MainWindow& w) { w.ShowStartGameBtn(true, true); },
      [](MainWindow& w) { w.ShowAndActivate(); },
  };
  ProbeWindow before(manager_.get());
  // A never-created window ignores every view, so even the install path stays empty.
  for (const auto& view : views) view(before);
  EXPECT_EQ(before.GetInstallPath(), "");

  ProbeWindow& window = Window();
  window.SetInstallPath("/games/orbweld");
  // After destruction the views again change nothing. The getter reports "" while the edit still
  // holds the path set earlier, and the other controls keep their initial texts, value and
  // visibility.
  platform::DestroyWindow(window.GetHWND());
  EXPECT_FALSE(window.IsCreated());
  for (const auto& view : views) view(window);
  EXPECT_EQ(window.GetInstallPath(), "");
  EXPECT_EQ(As<kit::CEditUI>("txt_install_path")->GetText(), "/games/orbweld");
  EXPECT_EQ(Control("TextUIInfo")->GetText(), kit::LanguageTexts().Text("TXT_PREPARING"));
  EXPECT_EQ(As<kit::CProgressUI>("ProgressUI1")->GetValue(), 0);
  EXPECT_EQ(Control("TextUILeft")->GetText(), "");
  EXPECT_FALSE(Visible("btn_start_game"));
}

TEST_F(MainWindowTest, InitUiKeepsTheConfiguredInstallOptions) {
  // A fresh window ticks its boxes from the manager's values, so applying them writes back what
  // was there for either auto-run value.
  for (const bool auto_run : {false, true}) {
    manager_->game_auto_run_ = auto_run;
    manager_->user_install_para_ = "/quiet";
    Window();
    ASSERT_TRUE(window_->ApplyInstallOptions());
    EXPECT_EQ(manager_->game_auto_run_, auto_run);
    EXPECT_EQ(manager_->user_install_para_, "/quiet");
  }
  // With both boxes unticked, apply clears the installer parameter and auto run.
  As<kit::COptionUI>("UserInstallPara")->Selected(false, true);
  As<kit::COptionUI>("GameAtRun")->Selected(false, true);
  ASSERT_TRUE(window_->ApplyInstallOptions());
  EXPECT_EQ(manager_->user_install_para_, "") << "unticked, the installer gets no parameters";
  EXPECT_FALSE(manager_->game_auto_run_);
}

TEST_F(MainWindowTest, AgreementDecidesTheInstallButtonUnlessTheRunIsSilent) {
  struct Case {
    bool need_read_tx, folder_valid, ticked, silent;
  };
  // All sixteen combinations. The box starts ticked unless the agreement is needed and the run is
  // not silent. Install is blocked only when needed, not silent and unticked: then the button
  // stays disabled even for a valid folder, apply returns false and the error text shows.
  for (const bool need : {false, true})
    for (const bool valid : {false, true})
      for (const bool tick : {false, true})
        for (const bool silent : {false, true}) {
          const Case c{need, valid, tick, silent};
          SCOPED_TRACE(testing::Message() << "need " << c.need_read_tx << " valid " << c.folder_valid << " tick "
                                          << c.ticked << " silent " << c.silent);
          manager_->need_read_tx_ = c.need_read_tx;
          Window(c.silent);
          EXPECT_EQ(As<kit::COptionUI>("CheckReadTx")->IsSelected(), !(c.need_read_tx && !c.silent));
          window_->ShowDiskState(c.folder_valid);
          window_->EnableInstallBtn(c.folder_valid);
          auto* check = As<kit::COptionUI>("CheckReadTx");
          // Toggling to the opposite state and back makes a change notification arrive even when
          // the wanted state is the starting one.
          check->Selected(!c.ticked, true);
          check->Selected(c.ticked, true);
          const bool blocked = c.need_read_tx && !c.silent && !c.ticked;
          EXPECT_EQ(Control("btn_install")->IsEnabled(), c.folder_valid && !blocked);
          EXPECT_EQ(window_->ApplyInstallOptions(), !blocked);
          EXPECT_EQ(Visible("TextUserProError"), blocked);
          // Enabling the button directly still leaves it disabled while the agreement blocks it.
          window_->EnableInstallBtn(true);
          EXPECT_EQ(Control("btn_install")->IsEnabled(), !blocked);
        }
}

TEST_F(MainWindowTest, TheAgreementLinksOpenTheConfiguredAddresses) {
  manager_->user_web_url_ = "https://orbweld.invalid/agreement";
  manager_->game_web_url_ = "https://orbweld.invalid/privacy";
  manager_->child_web_url_ = "https://orbweld.invalid/children";
  ProbeWindow& window = Window();
  Click("ButtonUIReadTx");
  Click("ButtonUIReadGamePrivacyTx");
  Click("ButtonUIReadChildPrivacyTx");
  Click("ButtonUILink");  // no BGLink configured: nothing to open
  EXPECT_EQ(window.opened, (std::vector<std::string>{manager_->user_web_url_, manager_->game_web_url_,
                                                      manager_->child_web_url_}));
  // With no bg link set, the fourth link is hidden and its click opens nothing, so three addresses
  // are recorded in click order.
  EXPECT_FALSE(Visible("ButtonUILink"));
}

// The window's pixels, row by row.
std::vector<uint32_t> Pixels(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        y * cairo_image_surface_get_stride(surface));
    pixels.insert(pixels.end(), row, row + width);
  }
  return pixels;
}

// The links are text on the window's ground, their first letter at their
// left edge: the outline Tab gives them shows, and leaves every pixel of
// their text as it was, at both scales.
TEST_F(MainWindowTest, TheFocusOutlineOfALinkLeavesItsTextClear) {
  // The real English texts, since the test needs the links to carry text.
  ASSERT_TRUE(kit::LanguageTexts().Load(kit::SkinResources(), "language/en_US.xml"));
  manager_->bg_link_ = "https://orbweld.invalid/";
  for (const int scale : {100, 150}) {
    ProbeWindow& window = Window();
    kit::CPaintManagerUI& paint = window.PaintManager();
    paint.SetDPI(scale);
    const kit::Rect at = window.GetWindowRect();
    const kit::Size size = paint.GetInitSize();
    // Resizes the window to the scaled initial size so the 150 % layout has the room it needs.
    window.MoveWindow(
        {at.left, at.top, at.left + paint.GetDPIObj().Scale(size.cx), at.top + paint.GetDPIObj().Scale(size.cy)});
    for (const char* name :
         {"ButtonUIReadTx", "ButtonUIReadGamePrivacyTx", "ButtonUIReadChildPrivacyTx", "ButtonUILink"}) {
      SCOPED_TRACE(testing::Message() << name << " at " << scale << " %");
      kit::CControlUI* link = Control(name);
      const std::string text = link->GetText();
      ASSERT_FALSE(text.empty());
      // A render with the text removed gives the ground, and one with it gives plain; their
      // difference marks the text's ink pixels.
      link->SetText("");
      paint.Render();
      const std::vector<uint32_t> ground = Pixels(paint.GetSurface());
      link->SetText(text);
      paint.Render();
      const std::vector<uint32_t> plain = Pixels(paint.GetSurface());
      // Tabs up to 40 times until the link has focus; the assert stops the test if it never does.
      for (int tab = 0; tab < 40 && paint.GetFocus() != link; ++tab) paint.OnKeyDown(kit::Key::kTab);
      ASSERT_EQ(paint.GetFocus(), link);
      paint.Render();
      const std::vector<uint32_t> focused = Pixels(paint.GetSurface());
      size_t ink = 0, outline = 0, crossed = 0;
      for (size_t i = 0; i < plain.size(); ++i) {
        const bool is_ink = plain[i] != ground[i];
        ink += is_ink;
        outline += focused[i] != plain[i];
        // A pixel counts as crossed when it is ink and the focus render changed it; none may be.
        crossed += is_ink && focused[i] != plain[i];
      }
      EXPECT_GT(ink, 0u);
      EXPECT_GT(outline, 0u) << "the outline shows";
      EXPECT_EQ(crossed, 0u) << "of " << ink << " pixels of the text, some are under the outline";
      // Focus is cleared so the next link's ground and plain renders carry no outline.
      paint.SetFocus(nullptr);
    }
  }
}

// ---- speed-limit dialog ----

TEST_F(MainWindowTest, SpeedDialogShowsTheStoredLimit) {
  struct Case {
    int stored;
    bool limited;
    const char* edit;
  };
  // A stored 0 means no limit, with 4096 in the disabled edit; a stored limit is selected and
  // shown.
  for (const Case c : {Case{0, false, "4096"}, Case{2048, true, "2048"}}) {
    manager_->speed_limit_ = c.stored;
    Window();
    Click("ButtonSpeed");
    EXPECT_TRUE(Visible("SetSpeedDlgCtn"));
    EXPECT_TRUE(Visible("wnd_mask"));
    EXPECT_EQ(As<kit::COptionUI>("SSDlgOptNoLimit")->IsSelected(), !c.limited);
    EXPECT_EQ(As<kit::COptionUI>("SSDlgOptLimit")->IsSelected(), c.limited);
    EXPECT_EQ(Control("SSDlgSpeedEdit")->IsEnabled(), c.limited);
    EXPECT_EQ(Control("SSDlgSpeedEdit")->GetText(), c.edit);
    Click("SSDlgCancel");
    EXPECT_FALSE(Visible("SetSpeedDlgCtn"));
    EXPECT_FALSE(Visible("wnd_mask"));
  }
}

TEST_F(MainWindowTest, SpeedDialogTakesTheFilteredLimitAndIgnoresAnEmptyEdit) {
  manager_->speed_limit_ = 0;
  Window();
  Click("ButtonSpeed");
  As<kit::COptionUI>("SSDlgOptLimit")->Selected(true, true);
  EXPECT_TRUE(Control("SSDlgSpeedEdit")->IsEnabled());
  // On textchanged, non-digits are dropped and leading zeros stripped: "0012a" becomes "12".
  Control("SSDlgSpeedEdit")->SetText("0012a");
  Notify("SSDlgSpeedEdit", "textchanged");
  EXPECT_EQ(Control("SSDlgSpeedEdit")->GetText(), "12");
  Click("SSDlgOK");
  EXPECT_EQ(manager_->speed_limit_, 12);
  EXPECT_FALSE(Visible("SetSpeedDlgCtn"));

  Click("ButtonSpeed");
  Control("SSDlgSpeedEdit")->SetText("");
  Click("SSDlgOK");
  EXPECT_EQ(manager_->speed_limit_, 12) << "an empty edit changes nothing";
  EXPECT_FALSE(Visible("SetSpeedDlgCtn")) << "but still closes the dialog";

  Click("ButtonSpeed");
  // The no-limit option disables the edit, and OK stores 0.
  As<kit::COptionUI>("SSDlgOptNoLimit")->Selected(true, true);
  EXPECT_FALSE(Control("SSDlgSpeedEdit")->IsEnabled());
  Click("SSDlgOK");
  EXPECT_EQ(manager_->speed_limit_, 0);
}

// ---- progress view ----

TEST_F(MainWindowTest, ProgressTextsFollowTheirRules) {
  ProbeWindow& window = Window();
  struct PercentCase {
    const char* given;
    const char* shown;
  };
  // As the cases show, at most four characters are kept before "%" is added, so "100.00" shows
  // "100.%". Text that already ends in "%" gets no second one, and empty stays empty.
  for (const PercentCase c : {PercentCase{"100.00", "100.%"}, {"5.25", "5.25%"}, {"0.0", "0.0%"},
                              {"", ""}, {"12%", "12%"}}) {
    window.SetPercentText(c.given);
    EXPECT_EQ(Control("TextUIPercent")->GetText(), c.shown) << c.given;
  }

  struct SpeedCase {
    double speed;
    const char* text;
    bool visible;
  };
  // Starting hidden shows that a positive speed makes the text visible. Text is checked only for
  // non-zero speeds: 1024 shows "1.0 MB/s", while 1023.96 stays in KB/s as "1024.0 KB/s".
  window.SetSpeed(0);
  for (const SpeedCase c : {SpeedCase{0.5, "", true}, {1024, "1.0 MB/s", true}, {1023.96, "1024.0 KB/s", true},
                            {-3, "", true}, {0, "", false}}) {
    window.SetSpeed(c.speed);
    if (c.speed != 0) {
      EXPECT_EQ(Control("TextUISpeed")->GetText(), c.text) << c.speed;
    }
    EXPECT_EQ(Visible("TextUISpeed"), c.visible) << c.speed;
  }
  window.SetSpeed(0);
  window.SetSpeed(-3);
  EXPECT_FALSE(Visible("TextUISpeed")) << "a negative speed leaves the visibility";

  // Shown as h:mm:ss: 3661 is 1 h 1 min 1 s. 0 leaves the earlier text, hours past 99 are not
  // capped (360000 gives 100), and -1 clears the text.
  window.SetLeftTime(3661);
  EXPECT_EQ(Control("TextUILeft")->GetText(), "01:01:01");
  window.SetLeftTime(0);
  EXPECT_EQ(Control("TextUILeft")->GetText(), "01:01:01");
  window.SetLeftTime(360000);
  EXPECT_EQ(Control("TextUILeft")->GetText(), "100:00:00");
  window.SetLeftTime(-1);
  EXPECT_EQ(Control("TextUILeft")->GetText(), "");

  // Totals of zero hide the text. 1610612736 and 3221225472 bytes are 1.5 and 3.0 GB in units of
  // 1024³.
  window.UpdateDownloadSize(0, 0);
  EXPECT_FALSE(Visible("TextUIDownloadSize"));
  EXPECT_EQ(Control("TextUIDownloadSize")->GetText(), "0KB/0KB");
  window.UpdateDownloadSize(1610612736.0, 3221225472.0);
  EXPECT_TRUE(Visible("TextUIDownloadSize"));
  EXPECT_EQ(Control("TextUIDownloadSize")->GetText(), "1.5 GB/3.0 GB");
}

TEST_F(MainWindowTest, TheSliderFollowsTheBarInSkinUnitsAtAnyScale) {
  for (const int scale : {100, 150}) {
    ProbeWindow& window = Window();
    window.PaintManager().SetDPI(scale);
    window.PaintManager().Render();
    // The bar is measured in device pixels after rendering at the scale; the slider's padding must
    // be half of it converted back to skin units.
    const int bar = As<kit::CProgressUI>("ProgressUI1")->GetPos().width();
    window.SetProgress(50);
    EXPECT_EQ(As<kit::CProgressUI>("ProgressUI1")->GetValue(), 50);
    EXPECT_EQ(Control("ctn_slider")->GetPadding().left, kit::DpiScaler(scale).Unscale(bar / 2)) << scale;
  }
  // The documented case: 400 device pixels at 150 % put the marker at 133.
  EXPECT_EQ(kit::DpiScaler(150).Unscale(400 * 50 / 100), 133);
}

// ---- layouts and overlay ----

TEST_F(MainWindowTest, LayoutOperationsSetTheirControlsVisibility) {
  const char* const names[] = {"InstallPathLayout",
                               "ErrorPromptLayout",
                               "InstallingLayout",
                               "InstallFailLayout",
                               "OperationBtn",
                               "btn_install",
                               "ButtonUISetting",
                               "AdvanceSettingLayout",
                               "ButtonRestart",
                               "BottomInstallStateLayout",
                               "InstallingCenterPlaceholder",
                               "ButtonUISettingBack"};
  struct Case {
    const char* operation;
    std::function<void(MainWindow&)> run;
    const char* expected;  // per name: 1 shown, 0 hidden, - untouched
  };
  // Each string reads against names in order. "10-011------" means InstallPathLayout shown,
  // ErrorPromptLayout hidden, InstallingLayout untouched, InstallFailLayout hidden, OperationBtn
  // and btn_install shown, the rest untouched.
  const Case cases[] = {
      {"ShowInstallPathLayout(true)", [](MainWindow& w) { w.ShowInstallPathLayout(true); }, "10-011------"},
      {"ShowInstallPathLayout(false)", [](MainWindow& w) { w.ShowInstallPathLayout(false); }, "00-000------"},
      {"SwitchToInstalling", [](MainWindow& w) { w.SwitchToInstalling(); }, "001---1----0"},
      {"OpenAdvanceSetting", [](MainWindow& w) { w.OpenAdvanceSetting(); }, "00--0--1---1"},
      {"CloseAdvanceSetting", [](MainWindow& w) { w.CloseAdvanceSetting(); }, "00----10---0"},
      // A new download starts without an earlier failure's text...
      {"ShowInstallingLayout", [](MainWindow& w) { w.ShowInstallingLayout(); }, "--10----010-"},
      {"HideInstallingLayout", [](MainWindow& w) { w.HideInstallingLayout(); }, "--0------00-"},
      {"ShowInstallFailLayout", [](MainWindow& w) { w.ShowInstallFailLayout(); }, "0-01----1-1-"},
      // ...and a retry's text shows over the installing view.
      {"SetInstallFailText", [](MainWindow& w) { w.SetInstallFailText("retrying"); }, "----------1-"},
  };
  for (const Case& c : cases) {
    // Running from all-shown and all-hidden proves each '-' leaves visibility alone and each '1'
    // or '0' sets it either way.
    for (const bool start : {false, true}) {
      Window();
      for (const char* name : names) Control(name)->SetVisible(start);
      c.run(*window_);
      for (size_t i = 0; i < std::size(names); ++i) {
        const char want = c.expected[i];
        const bool expected = want == '-' ? start : want == '1';
        EXPECT_EQ(Visible(names[i]), expected) << c.operation << ": " << names[i] << " from " << start;
      }
    }
  }
}

TEST_F(MainWindowTest, TheMaskStaysWhileAnyDialogIsOpenAndTheCounterNeverGoesBelowZero) {
  ProbeWindow& window = Window();
  // Three hides from zero leave the counter at zero; afterwards two shows need two hides before
  // the mask goes.
  for (int i = 0; i < 3; ++i) window.ShowOverlay(false);
  EXPECT_EQ(window.overlay_count(), 0);
  EXPECT_FALSE(Visible("wnd_mask"));
  window.ShowOverlay(true);
  window.ShowOverlay(true);
  window.ShowOverlay(false);
  EXPECT_TRUE(Visible("wnd_mask"));
  window.ShowOverlay(false);
  EXPECT_FALSE(Visible("wnd_mask"));

  window.ShowExitInstallationTips(true);
  window.ShowExitInstallationTips(true);
  EXPECT_EQ(window.overlay_count(), 1) << "showing the shown confirmation counts once";
  window.ShowExitInstallationTips(false);
  EXPECT_EQ(window.overlay_count(), 0);
  EXPECT_EQ(Control("wnd_mask")->GetBkImage(), "");
  // Type 1 and type 2 each set a mask image; any other value clears it.
  window.SetMaskType(1);
  EXPECT_EQ(Control("wnd_mask")->GetBkImage(), "mask_normal.png");
  window.SetMaskType(2);
  EXPECT_EQ(Control("wnd_mask")->GetBkImage(), "mask_large.png");
  window.SetMaskType(7);
  EXPECT_EQ(Control("wnd_mask")->GetBkImage(), "");
}

TEST_F(MainWindowTest, StopAndCloseDecideWhetherTheFolderGoes) {
  Window();
  // Stop marks the folder for removal and shows the cancel text; Cancel hides the confirmation and
  // the mask.
  Click("btn_stop");
  EXPECT_TRUE(manager_->remove_install_dir_);
  EXPECT_TRUE(Visible("ExitInstallContainer"));
  EXPECT_EQ(Control("txt_cancel_tips")->GetText(), "cancel and remove");
  Click("ButtonUICancel");
  EXPECT_FALSE(Visible("ExitInstallContainer"));
  EXPECT_FALSE(Visible("wnd_mask"));

  manager_->remove_install_dir_ = false;
  // With the folder kept, the same confirmation shows the close text.
  window_->ShowExitInstallationTips(true);
  EXPECT_EQ(Control("txt_cancel_tips")->GetText(), "close and keep");
  Click("BtnInstallClose");
  EXPECT_FALSE(Visible("ExitInstallContainer"));
}

// A close request from the desktop (Alt+F4, the window manager's close: first
// parameter 0) during the download or the installation is the close
// button's: the player is asked and the folder kept. Elsewhere it ends the
// window, as does the manager's own close (first parameter 1) at any time.
TEST_F(MainWindowTest, ADesktopCloseDuringTheDownloadOrTheInstallationAsksFirst) {
  script_.window_exists = true;  // the manager's window, where the question is asked
  const struct {
    int state;
    kit::WParam first_parameter;
    bool asks;
  } cases[] = {
      {kStageDownloadFile, 0, true}, {kStageInstallGame, 0, true},   {kStageSelectDir, 0, false},
      {kStageCompleted, 0, false},   {kStageDownloadFile, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", parameter " << c.first_parameter);
    // The old window is reset first because it points into the manager about to be replaced. The
    // log is cleared so each case counts only its own exit tips.
    window_.reset();
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
    log_.clear();
    manager_->state_ = c.state;
    manager_->remove_install_dir_ = true;
    ProbeWindow& window = Window();
    window.SendMessage(platform::kCloseMessage, c.first_parameter, 0);
    EXPECT_EQ(window.WindowExists(), c.asks);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "window.exit_tips"), c.asks ? 1 : 0);
    // When the close asks, the window stays, exit tips are logged once and removal is turned off.
    if (c.asks) {
      EXPECT_FALSE(manager_->remove_install_dir_) << "as the close button: the folder stays";
    }
    // Drained so this case's close messages never reach the next window.
    DrainMessages();
  }
}

TEST_F(MainWindowTest, OptionsOpensTheSettingsViewAfterTheCheckAndBackReturnsToTheFolderView) {
  ProbeWindow& window = Window();
  auto reachable = [&](const char* name) { return window.PaintManager().IsReachable(*Control(name)); };
  Click("ButtonUISetting");
  EXPECT_FALSE(Visible("AdvanceSettingLayout")) << "without the folder stage there is nothing to set";

  manager_->StartSelectDir();
  log_.clear();
  // After the folder stage starts, Options first logs one folder check, then swaps which controls
  // focus can reach.
  Click("ButtonUISetting");
  EXPECT_EQ(log_, CallLog{"select_dir.valid"}) << "the folder is checked again first";
  for (const char* name : {"GameAtRun", "UserInstallPara", "ButtonUISettingBack"}) {
    EXPECT_TRUE(reachable(name)) << name;
  }
  for (const char* name : {"txt_install_path", "btn_install", "ButtonUISetting"}) {
    EXPECT_FALSE(reachable(name)) << name;
  }
  // Ticked in the settings view; after Back, apply reports it as auto run.
  As<kit::COptionUI>("GameAtRun")->Selected(true, true);

  Click("ButtonUISettingBack");
  EXPECT_FALSE(Visible("AdvanceSettingLayout"));
  for (const char* name : {"txt_install_path", "btn_install", "ButtonUISetting"}) {
    EXPECT_TRUE(reachable(name)) << name;
  }
  ASSERT_TRUE(window.ApplyInstallOptions());
  EXPECT_TRUE(manager_->game_auto_run_) << "the box is the start-with-the-session value";
}

// Options and Back clicked with the pointer: each is hidden under it by its
// own click, and neither shows its hover colour when it comes back, as long
// as the pointer is elsewhere.
TEST_F(MainWindowTest, OptionsAndBackLoseTheirHoverColourWhenTheyComeBack) {
  ProbeWindow& window = Window();
  manager_->StartSelectDir();
  kit::CPaintManagerUI& paint = window.PaintManager();
  // Renders first so positions reflect the view now shown, then moves, presses and releases at the
  // control's centre.
  auto point_and_click = [&](const char* name) {
    paint.Render();  // the layout of the view shown now
    const kit::Rect& r = Control(name)->GetPos();
    const kit::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    paint.OnMouseMove(at);
    paint.OnButtonDown(at);
    paint.OnButtonUp(at);
  };
  // A corner pixel of the button, clear of its text.
  auto corner = [&](const char* name) {
    paint.Render();
    cairo_surface_t* surface = paint.GetSurface();
    cairo_surface_flush(surface);
    const kit::Rect& r = Control(name)->GetPos();
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + (r.top + 1) * cairo_image_surface_get_stride(surface);
    // The mask drops the alpha byte, which cairo's 32-bit pixel keeps in the top eight bits.
    return reinterpret_cast<const uint32_t*>(row)[r.left + 1] & 0xFFFFFFu;
  };
  constexpr uint32_t kNormal = 0xDDE3ECu;  // both buttons' bkcolor; hotbkcolor is #CBD4E1
  // A second round checks each button again after it has been hidden and shown once already.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    point_and_click("ButtonUISetting");
    ASSERT_TRUE(Visible("AdvanceSettingLayout"));
    EXPECT_EQ(corner("ButtonUISettingBack"), kNormal) << std::hex << corner("ButtonUISettingBack");
    point_and_click("ButtonUISettingBack");
    ASSERT_FALSE(Visible("AdvanceSettingLayout"));
    EXPECT_FALSE(As<kit::CButtonUI>("ButtonUISetting")->IsHot());
    EXPECT_EQ(corner("ButtonUISetting"), kNormal) << std::hex << corner("ButtonUISetting");
  }
}

// ---- folder and disk-space panel ----

TEST_F(MainWindowTest, DiskUsageBarsAreInSkinUnitsAtEveryScale) {
  for (const int scale : {100, 150}) {
    Window();
    window_->PaintManager().SetDPI(scale);
    // Read after SetDPI, and the expected widths use it unscaled, so the bars must stay in skin
    // units. A total of 100, free 30 and need 3 leave 70 used: 70 % of full, and need 3 %.
    const double full = Control("ctn_need_size")->GetParent()->GetFixedWidth();
    window_->UpdateDiskUsage(100, 30, 3);
    EXPECT_TRUE(Control("btn_install")->IsEnabled());
    EXPECT_TRUE(Visible("fr_disk_usage"));
    EXPECT_EQ(Control("ctn_disk_used_size")->GetFixedWidth(), static_cast<int>(70 * full / 100)) << scale;
    EXPECT_EQ(Control("ctn_need_size")->GetFixedWidth(), static_cast<int>(full * 3 / 100)) << scale;
    EXPECT_EQ(Control("txt_total_size")->GetText(), "Total 100.0 GB");
    EXPECT_EQ(Control("txt_disk_used")->GetText(), "Used 70.0 GB");
    EXPECT_EQ(Control("txt_disk_free")->GetText(), "Free 30.0 GB");
  }
  // Free space equal to the need, 3 and 3, disables install.
  window_->UpdateDiskUsage(100, 3, 3);
  EXPECT_FALSE(Control("btn_install")->IsEnabled()) << "free space equal to the need is not enough";
  // A need of 0.0001 % still draws 3 units wide; with all 100 free, nothing is used and the used
  // bar hides.
  window_->UpdateDiskUsage(100, 100, 0.0001);
  EXPECT_EQ(Control("ctn_need_size")->GetFixedWidth(), 3);
  EXPECT_FALSE(Visible("ctn_disk_used_size"));
}

TEST_F(MainWindowTest, ADriveReportingNoSizeLeavesTheBars) {
  Window();
  window_->UpdateDiskUsage(100, 30, 3);
  // A zero total leaves the used bar at the width set by the first call, updates the total text
  // and disables install.
  window_->UpdateDiskUsage(0, 0, 3);
  EXPECT_EQ(Control("ctn_disk_used_size")->GetFixedWidth(), static_cast<int>(70 * 414 / 100));
  EXPECT_EQ(Control("txt_total_size")->GetText(), "Total 0.0 GB");
  EXPECT_FALSE(Control("btn_install")->IsEnabled());
}

TEST_F(MainWindowTest, HostileLanguageTemplatesPrintHarmlessBoundedTexts) {
  // Templates with unexpected conversions and an over-long text. Each output must stay within 259
  // characters: 300 'w's followed by %s come out as exactly 259 'w's.
  kit::LanguageTexts().LoadFromText(
      "<Language>"
      "<Text id=\"TXT_DISK_TOTAL_SIZE\" value=\"%s%s%n%n%s\"/>"
      "<Text id=\"TXT_DISK_USED_SIZE\" value=\"%d %x %p %99999d\"/>"
      "<Text id=\"TXT_DISK_FREE_SIZE\" value=\"" +
      std::string(300, 'w') + "%s\"/></Language>");
  Window();
  window_->UpdateDiskUsage(100, 30, 3);
  EXPECT_LE(Control("txt_total_size")->GetText().size(), 259u);
  EXPECT_LE(Control("txt_disk_used")->GetText().size(), 259u);
  EXPECT_EQ(Control("txt_disk_free")->GetText(), std::string(259, 'w'));
}

TEST_F(MainWindowTest, DiskTipsSwitchIconsAndKeepTextsWhenGivenNone) {
  Window();
  // Not an error: the space icon and the size text. An error shows the warning icon and the error
  // text, and an empty text keeps the earlier "no room".
  window_->ShowDiskTips(false, "need 3.0 GB");
  EXPECT_TRUE(Visible("disk_tips_ico_space"));
  EXPECT_EQ(Control("TextPkgSizeInfo")->GetText(), "need 3.0 GB");
  window_->ShowDiskTips(true, "no room");
  window_->ShowDiskTips(true, "");
  EXPECT_TRUE(Visible("disk_tips_ico_warning"));
  EXPECT_FALSE(Visible("disk_tips_ico_space"));
  EXPECT_TRUE(Visible("TextErrorInfo"));
  EXPECT_FALSE(Visible("TextPkgSizeInfo"));
  EXPECT_EQ(Control("TextErrorInfo")->GetText(), "no room");
}

TEST_F(MainWindowTest, KeyFileRepliesDecideTheNextInstallClick) {
  struct Case {
    int32_t ret;
    const char* key_file;
    bool passes;
  };
  // A zero ret with no key path fails; a path, or a non-zero ret, passes. A failure shows the fail
  // layout with its message and resets the percent to "0.0%".
  for (const Case c : {Case{0, "", false}, Case{0, "bin/game.key", true}, Case{17, "", true}}) {
    Window();
    auto reply = std::make_shared<i_broadcast_version_info_respond>();
    reply->ret = c.ret;
    reply->key_file_path = c.key_file;
    framework::broadcast(reply);
    EXPECT_EQ(window_->CheckKeyFile(), c.passes) << c.ret << " " << c.key_file;
    EXPECT_EQ(Visible("InstallFailLayout"), !c.passes);
    if (!c.passes) {
      EXPECT_EQ(Control("TextUIInstallFail")->GetText(),
                "The key file is missing, the installation failed, please download and install again!");
      EXPECT_EQ(Control("TextUIPercent")->GetText(), "0.0%");
    }
  }
}

TEST_F(MainWindowTest, ARepositoryOfNoSizeChangesNothing) {
  Window();
  window_->SetInstallPath(temp_.Path("games"));
  auto update = std::make_shared<i_broadcast_repo_info_update>();
  // A repository with total_size 0 leaves the disk panel hidden; 1024 shows it although the games
  // folder under temp was never made.
  framework::broadcast(update);
  EXPECT_FALSE(Visible("fr_disk_usage"));
  update->repo_info.total_size = 1024;
  framework::broadcast(update);
  EXPECT_TRUE(Visible("fr_disk_usage")) << "the nearest existing folder's file system answers";
  EXPECT_NE(Control("txt_total_size")->GetText(), "");
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ReturnAndEscapeAnswerTheOpenDialog) {
  manager_->speed_limit_ = 0;
  ProbeWindow& window = Window();
  const auto press = [&](kit::Key key) {
    // The key arrives as the first parameter of a key-down message, so it goes through the
    // window's message handling rather than Notify.
    window.SendMessage(kit::kKeyDownMessage, static_cast<kit::WParam>(key), 0);
  };
  Click("ButtonSpeed");
  As<kit::COptionUI>("SSDlgOptLimit")->Selected(true, true);
  Control("SSDlgSpeedEdit")->SetText("512");
  // Return confirms the open speed dialog and stores 512; Escape closes it and keeps the stored
  // limit.
  press(kit::Key::kReturn);
  EXPECT_EQ(manager_->speed_limit_, 512);
  EXPECT_FALSE(Visible("SetSpeedDlgCtn"));

  Click("ButtonSpeed");
  As<kit::COptionUI>("SSDlgOptNoLimit")->Selected(true, true);
  press(kit::Key::kEscape);
  EXPECT_EQ(manager_->speed_limit_, 512) << "Escape cancels";
  EXPECT_FALSE(Visible("SetSpeedDlgCtn"));

  window.ShowExitInstallationTips(true);
  // Return on the exit confirmation closes it and brings the overlay count back to zero.
  press(kit::Key::kReturn);
  EXPECT_FALSE(Visible("ExitInstallContainer")) << "Return keeps the installation going";
  EXPECT_EQ(window.overlay_count(), 0);
}

}  // namespace
