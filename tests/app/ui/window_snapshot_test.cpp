// Golden pictures of the windows, drawn headless at 100 % and 150 %. Each
// view is reached the way the program reaches it: the manager's own steps,
// clicks through the window's notifications, and the view operations with
// the arguments the stages give them; the stages are recording stand-ins.
// Texts that change from run to run (folder, sizes, speed, time left) come
// from the test's fixed inputs.
//
// Regenerate the pictures with ORBWELD_UPDATE_GOLDEN=1 (see
// tests/app/ui/golden/README.md) and look at each before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/language_file.h"
#include "app/stages/error_code_table.h"
#include "app/support/test_stages.h"
#include "app/ui/close_notify_info_window.h"
#include "app/ui/format_size.h"
#include "app/ui/tips_wnd.h"
#include "app/wrenly_manager.h"
#include "common/golden_image.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/text/format.h"
#include "kit/graphics/dpi_scaler.h"
#include "kit/language/language_table.h"
#include "kit/resources/resources.h"
#include "kit/window/x11_display.h"
#include "platform/message_queue.h"

using namespace app;

namespace {

// Fontconfig reads its configuration once, when the first font is asked for,
// so the fonts are pinned before main: every test of this program draws with
// the same three fonts whatever else the machine has.
[[maybe_unused]] const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", ORBWELD_SOURCE_DIR "/tests/app/ui/golden/fonts.conf", 1);
  return true;
}();

const std::string kGoldenFolder = ORBWELD_SOURCE_DIR "/tests/app/ui/golden/";

// Hinting may move glyph edges by a pixel; a control that moved or is missing
// changes far more pixels than this.
ImageTolerance WindowTolerance() {
  ImageTolerance tolerance;
  tolerance.channel = 48;
  tolerance.neighbourhood = 1;
  tolerance.max_differing_share = 0.0002;
  return tolerance;
}

constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
constexpr char kFolder[] = "/home/player/Games/Orbweld";
constexpr double kDriveTotal = 476.9;  // gigabytes
constexpr double kDriveFree = 201.4;
constexpr double kDriveFreeTooLittle = 1.5;
constexpr double kGameSize = 3.2;

void DrainMessages() {
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
  }
}

// The display's scale as a window gets it at creation: the paint manager's
// DPI and the skin's size in device pixels.
void ApplyDisplayScale(kit::CWindowWnd& window, kit::CPaintManagerUI& paint_manager, int scale) {
  paint_manager.SetDPI(scale);
  const kit::DpiScaler dpi(scale);
  const kit::Size size = paint_manager.GetInitSize();
  const kit::Rect rect = window.GetWindowRect();
  window.MoveWindow({rect.left, rect.top, rect.left + dpi.Scale(size.cx), rect.top + dpi.Scale(size.cy)});
}

void LoadLanguage(const std::string& language) {
  LoadLanguageFileInto(kit::LanguageTexts(), kit::SkinResources(), "", language, "en_US");
}

template <typename... Args>
std::string FillTemplate(const std::string& id, const Args&... values) {
  return framework::FormatBoundedUtf16(260, GetLangText(id), values...).text;
}

// The main window as the program makes it; only the browser is the test's.
class SnapshotWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;

 protected:
  bool IsSilentRun() const override { return false; }
  void OpenAddress(const std::string&) override {}
};

class SnapshotFactory : public TestFactory {
 public:
  using TestFactory::TestFactory;
  std::unique_ptr<MainWindow> CreateMainWindow(WrenlyManager& manager) override {
    return std::make_unique<SnapshotWindow>(&manager);
  }
};

// An engine that records the calls of the download view's buttons.
class RecordingEngine : public PallixSkiffet::Engine {
 public:
  std::vector<std::string> calls;
  int32_t Reserved1() override { return 0; }
  int32_t SetPath(const char16_t*) override { return 1; }
  int32_t Reserved3() override { return 0; }
  int32_t CreateSession(const PallixSkiffet::SessionParams*) override { return 1; }
  int32_t DestroySession(int32_t) override { return 0; }
  int32_t StartSession(int32_t) override { return 0; }
  int32_t PauseSession(int32_t id) override { return Record("pause", id); }
  int32_t ResumeSession(int32_t id) override { return Record("resume", id); }
  int32_t StopSession(int32_t) override { return 0; }
  int32_t SetSpeedLimit(int32_t, int32_t) override { return 0; }
  int32_t SetSessionEvent(int32_t, PallixSkiffet::SessionEvent*) override { return 0; }

 private:
  int32_t Record(const char* call, int32_t id) {
    calls.push_back(std::string(call) + ":" + std::to_string(id));
    return 0;
  }
};

// One run of the program up to a view: a manager with stand-in stages that
// owns the real main window, created at the display scale under test.
class ProgramRun {
 public:
  struct Options {
    int scale = 100;
    std::string language = "en_US";
    bool need_read_tx = false;
  };

  explicit ProgramRun(const Options& options) : options_(options) {
    LoadLanguage(options.language);
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<SnapshotFactory>(log_, script_));
    manager_->need_read_tx_ = options.need_read_tx;
    manager_->speed_limit_ = 2048;
    EXPECT_TRUE(window().CreateMainWindow());
    ApplyDisplayScale(window(), window().PaintManager(), options.scale);
    // The copyright line in the run's language, as the window's set-up names
    // it; the run's language is decided once per process, so the test names it.
    if (kit::CControlUI* cpright = window().PaintManager().FindControl("ctrl_cpright")) {
      cpright->SetBkImage("cpright-" + options.language + ".png");
    }
    Paint();
  }
  ~ProgramRun() {
    // The stage must not release the recording engine as a loaded module's.
    if (StageDownloadFile* stage = download_stage()) stage->engine = nullptr;
    manager_.reset();
    DrainMessages();
  }

  MainWindow& window() { return *manager_->main_window_; }
  WrenlyManager& manager() { return *manager_; }
  RecordingEngine& engine() { return engine_; }
  StageDownloadFile* download_stage() {
    return manager_ ? dynamic_cast<StageDownloadFile*>(manager_->current_stage_.get()) : nullptr;
  }

  // What the message loop does between two events.
  void Paint() { window().PaintManager().Render(); }

  // A press and release of the pointer on the middle of the control, as the
  // player clicks it: a hidden or disabled control takes no click.
  void Click(const char* name) {
    kit::CControlUI* control = window().PaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    ASSERT_TRUE(control->IsVisible() && control->IsEnabled()) << name << " cannot be clicked";
    const kit::Rect pos = control->GetPos();
    const kit::Point middle{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    window().PaintManager().OnButtonDown(middle);
    window().PaintManager().OnButtonUp(middle);
    Paint();
  }

  // ---- the folder stage ----

  // The manager starts the folder selection; the stage proposes kFolder on a
  // drive with `free` gigabytes and validates it.
  void ProposeFolder(double free) {
    manager_->StartSelectDir();
    MainWindow& w = window();
    w.SetInstallPath(kFolder);
    w.UpdateDiskUsage(kDriveTotal, free, kGameSize);
    const std::string needed = FormatSize(kGameSize * kGigabyte);
    if (free > kGameSize) {
      w.ShowDiskTips(false, FillTemplate("TXT_GAME_INSTALL_SIZE", needed));
      w.ShowDiskState(true);
    } else {
      w.ShowDiskTips(true, FillTemplate("TIPS_NO_SPACE", needed, FormatSize(free * kGigabyte)));
      w.EnableInstallBtn(false);
      w.ShowDiskState(false);
    }
    Paint();
  }

  // The player types a folder the stage refuses before measuring its drive,
  // after the proposal was found valid: the refusal is the only verdict.
  void RefuseTypedFolder() {
    ProposeFolder(kDriveFree);
    MainWindow& w = window();
    w.SetInstallPath("Games/Orbweld");
    w.HideDiskUsage();
    w.ShowDiskTips(true, "invalid path:illegal path");
    w.EnableInstallBtn(false);
    w.ShowDiskState(false);
    Paint();
  }

  // ---- the download stage ----

  // The folder is confirmed, the manager starts the download and the engine
  // reports its first progress.
  void StartDownload() {
    ProposeFolder(kDriveFree);
    manager_->OnStageSuceess();
    StageDownloadFile* stage = download_stage();
    ASSERT_NE(stage, nullptr);
    stage->main_window = &window();
    stage->downloading_text = GetLangText("TIPS_DOWNLOADING");
    stage->paused_text = GetLangText("TXT_DOWNLOAD_PAUSED");
    stage->engine = &engine_;
    stage->session_id = 1;
    Paint();
    stage->SetUiState(kUiDownloading);
    MainWindow& w = window();
    w.SetInfoText(stage->downloading_text);
    w.SetPercentText(framework::FormatText("%.2f", 42.57));
    w.SetSpeed(2560.0);
    w.SetProgress(42);
    w.SetLeftTime(754);
    w.UpdateDownloadSize(1.37 * kGigabyte, kGameSize * kGigabyte);
    Paint();
  }

  // The download fails with retries left: the stage tries again, and the
  // player sees why over the progress.
  void RetryDownload() {
    StartDownload();
    StageDownloadFile* stage = download_stage();
    stage->retries_left = 3;
    stage->OnDownloadFailed("", 7300006, 2);
    Paint();
  }

  // The engine moves the files into place, then the install stage counts
  // down before the game's installer has finished.
  void CountDown() {
    StartDownload();
    StageDownloadFile* stage = download_stage();
    MainWindow& w = window();
    w.SetControlVisible("InstallingLayout", true);
    stage->SetUiState(kUiInstalling);
    w.SetInfoText(GetLangText("TIPS_INSTALLING"));
    w.SetPercentText("100");
    w.SetProgress(100);
    w.UpdateDownloadSize(kGameSize * kGigabyte, kGameSize * kGigabyte);
    w.SetInfoText(GetLangText("TIPS_INSTALLING"));
    w.SetProgress(100);
    w.SetPercentText("100");
    w.SetLeftTime(3);
    Paint();
  }

  // The download fails with no retry left; the manager shows the failure.
  void FailDownload() {
    StartDownload();
    StageDownloadFile* stage = download_stage();
    ReadErrorCodeTable(ReadFileBytes(ORBWELD_SOURCE_DIR "/engine/shipped/error_code.json"), options_.language,
                       stage->error_messages);
    stage->retries_left = 0;
    constexpr int kFileNotDownloaded = 7300006;
    stage->OnDownloadFailed(stage->FormatErrorMsg(kFileNotDownloaded, 2), kFileNotDownloaded, 2);
    stage->engine = nullptr;
    manager_->OnStageFailed(kFileNotDownloaded, 2);
    Paint();
  }

  // The installation is over; the manager shows the start button.
  void Complete() {
    CountDown();
    MainWindow& w = window();
    w.HideInstallingLayout();
    w.ShowStartGameBtn(true, true);
    w.ShowSettingBtn(false);
    w.ShowBottomLayout(false);
    Paint();
  }

 private:
  Options options_;
  ScopedStateFolder state_;
  CallLog log_;
  TestScript script_;
  RecordingEngine engine_;
  std::shared_ptr<WrenlyManager> manager_;
};

struct View {
  const char* name;
  std::function<void(ProgramRun&)> reach;
  ProgramRun::Options options{};
};

class WindowSnapshot : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (const char* font :
         {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/truetype/tlwg/Loma.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
      ASSERT_TRUE(std::filesystem::exists(font))
          << font << " is missing; scripts/setup installs the fonts of the pictures";
    }
    kit::SetHeadless(true);
    kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
    SetCommandLineArguments(std::vector<std::string>{"prog"});
  }
  void TearDown() override {
    DrainMessages();
    SetCommandLineArguments(std::vector<std::string>{});
    LoadLanguage("en_US");
    kit::SetHeadless(false);
  }

  int scale() const { return GetParam(); }

  void ExpectGolden(cairo_surface_t* surface, const std::string& view) {
    ASSERT_NE(surface, nullptr) << view;
    const std::string golden = kGoldenFolder + view + "_" + std::to_string(scale()) + ".png";
    std::string detail;
    EXPECT_TRUE(MatchesGolden(surface, golden, &detail, WindowTolerance())) << view << ": " << detail;
  }

  void ExpectViews(const std::vector<View>& views) {
    for (const View& view : views) {
      SCOPED_TRACE(view.name);
      ProgramRun::Options options = view.options;
      options.scale = scale();
      ProgramRun run(options);
      view.reach(run);
      ExpectGolden(run.window().PaintManager().GetSurface(), view.name);
    }
  }
};

TEST_P(WindowSnapshot, FolderView) {
  ExpectViews({
      {"folder_valid", [](ProgramRun& run) { run.ProposeFolder(kDriveFree); }},
      {"folder_error_tip", [](ProgramRun& run) { run.ProposeFolder(kDriveFreeTooLittle); }},
      {"folder_refused", [](ProgramRun& run) { run.RefuseTypedFolder(); }},
      {"settings",
       [](ProgramRun& run) {
         run.ProposeFolder(kDriveFree);
         run.Click("ButtonUISetting");
       }},
      {"folder_agreement_missing",
       [](ProgramRun& run) {
         run.ProposeFolder(kDriveFree);
         EXPECT_FALSE(run.window().PaintManager().FindControl("btn_install")->IsEnabled());
         run.Click("CheckReadTx");
         EXPECT_TRUE(run.window().PaintManager().FindControl("btn_install")->IsEnabled());
         run.Click("CheckReadTx");
       },
       {.need_read_tx = true}},
  });
}

TEST_P(WindowSnapshot, TranslatedFolderView) {
  ExpectViews({
      {"folder_valid_zh_CN", [](ProgramRun& run) { run.ProposeFolder(kDriveFree); }, {.language = "zh_CN"}},
      {"folder_valid_th_TH", [](ProgramRun& run) { run.ProposeFolder(kDriveFree); }, {.language = "th_TH"}},
  });
}

TEST_P(WindowSnapshot, ProgressViews) {
  ExpectViews({
      {"downloading", [](ProgramRun& run) { run.StartDownload(); }},
      {"paused",
       [](ProgramRun& run) {
         run.StartDownload();
         run.Click("ButtonUIDLPause");
         EXPECT_EQ(run.engine().calls, std::vector<std::string>{"pause:1"});
       }},
      {"retrying", [](ProgramRun& run) { run.RetryDownload(); }},
      {"countdown", [](ProgramRun& run) { run.CountDown(); }},
      {"failure", [](ProgramRun& run) { run.FailDownload(); }},
      {"completed", [](ProgramRun& run) { run.Complete(); }},
  });
}

TEST_P(WindowSnapshot, Dialogs) {
  ExpectViews({
      {"speed_dialog",
       [](ProgramRun& run) {
         run.StartDownload();
         run.Click("ButtonSpeed");
       }},
      // Closing the window keeps the folder for the next start...
      {"exit_keep_folder",
       [](ProgramRun& run) {
         run.StartDownload();
         run.Click("ButtonClose");
       }},
      // ...stopping removes what was downloaded.
      {"exit_remove_folder",
       [](ProgramRun& run) {
         run.StartDownload();
         run.Click("btn_stop");
       }},
  });
}

// The manager's log-out question over the main window.
TEST_P(WindowSnapshot, TipsLogoutQuestion) {
  ProgramRun run({.scale = scale()});
  // What the log-out button asks for; nothing logs in, so the button is hidden.
  run.window().OnClickLogout();
  CTipsWnd& tips = *run.manager().tips_wnd_;
  ASSERT_TRUE(tips.IsVisible());
  // The overlay takes the display's scale as the main window does.
  tips.GetPaintManager()->SetDPI(scale());
  tips.GetPaintManager()->Render();
  ExpectGolden(tips.GetPaintManager()->GetSurface(), "tips_logout_question");
}

class NoActions : public CloseNotifyActions {
 public:
  void ShowMainWindow() override {}
  void SetRunAtStartup(bool) override {}
  void Exit() override {}
  void SetSpeedLimit(int) override {}
};

// Nothing in the program opens the dialog; it is drawn as built from its skin.
TEST_P(WindowSnapshot, CloseNotify) {
  LoadLanguage("en_US");
  NoActions actions;
  CloseNotifyInfoWindow dialog(&actions);
  ASSERT_NE(dialog.Create(nullptr, "close", kit::kStyleVisible, 0), nullptr);
  ApplyDisplayScale(dialog, dialog.GetPaintManager(), scale());
  dialog.GetPaintManager().Render();
  ExpectGolden(dialog.GetPaintManager().GetSurface(), "close_notify");
}

// A small picture of a text and a 16-pixel box, as a view holds them.
cairo_surface_t* DrawTextAndBox(double text_x, int box_x, bool with_box) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 60);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.96, 0.97, 0.98);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.12, 0.23, 0.37);
  cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_move_to(cr, text_x, 20);
  cairo_show_text(cr, "Install folder");
  if (with_box) {
    cairo_rectangle(cr, box_x, 34, 16, 16);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return surface;
}

TEST(WindowPictureTolerance, TakesGlyphEdgesMovedByHintingNotMovedOrMissingControls) {
  const TempFolder temp;
  const std::string golden = temp.Path("golden.png");
  cairo_surface_t* expected = DrawTextAndBox(10, 150, true);
  ASSERT_EQ(cairo_surface_write_to_png(expected, golden.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(expected);
  struct Case {
    const char* change;
    double text_x;
    int box_x;
    bool with_box;
    bool matches;
  };
  const Case cases[] = {
      {"nothing", 10, 150, true, true},
      {"the text a third of a pixel to the right", 10.33, 150, true, true},
      {"the text a pixel to the right", 11, 150, true, true},
      {"the box two pixels to the right", 10, 152, true, false},
      {"the box missing", 10, 150, false, false},
      {"the text three pixels to the right", 13, 150, true, false},
  };
  for (const Case& test : cases) {
    cairo_surface_t* actual = DrawTextAndBox(test.text_x, test.box_x, test.with_box);
    const ImageDifference difference = CompareWithPng(actual, golden, WindowTolerance());
    cairo_surface_destroy(actual);
    EXPECT_TRUE(difference.comparable) << test.change;
    EXPECT_EQ(difference.differing_share <= WindowTolerance().max_differing_share, test.matches)
        << test.change << ": " << difference.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowSnapshot, testing::Values(100, 150),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

}  // namespace
