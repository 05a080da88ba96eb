/*
 * Loads the main window's skin file from the source tree into a paint manager and checks it
 * against what the window's code expects. Every control the window reaches by name must exist, and
 * where a kind is given it must have that class. The window must have its fixed size and a caption
 * band free of labels, and the login buttons must start hidden. A separate test reads the raw XML
 * and rejects literal text and tooltip attributes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "common/temp_folder.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"

namespace {

// Read both by the fixture, through kit::Resources, and by the raw-file test.
const std::string kResFolder = ORBWELD_SOURCE_DIR "/res";

// An empty kind means only the control's presence is checked.
struct BoundControl {
  std::string_view name;
  std::string_view kind;
};

// Every control the main window reaches by name, with the kind its code needs.
constexpr BoundControl kBoundControls[] = {
    {"ButtonClose", "ButtonUI"}, {"ButtonMin", "ButtonUI"}, {"ButtonSpeed", "ButtonUI"},
    {"LECLoginBtn", "ButtonUI"}, {"LECLogoutBtn", "ButtonUI"}, {"btn_install", "ButtonUI"},
    {"btn_start_game", "ButtonUI"}, {"CheckReadTx", "OptionUI"}, {"ButtonUIReadTx", "ButtonUI"},
    {"ButtonUIReadGamePrivacyTx", "ButtonUI"}, {"ButtonUIReadChildPrivacyTx", "ButtonUI"},
    {"TextUserProError", "LabelUI"}, {"TextUIInfo", "LabelUI"}, {"TextUIPercent", "LabelUI"},
    {"TextUISpeed", "LabelUI"}, {"TextUILeft", "LabelUI"}, {"TextUIInstallFail", "TextUI"},
    {"ButtonRestart", "ButtonUI"}, {"ProgressUI1", "ProgressUI"}, {"ButtonUIDLPause", "ButtonUI"},
    {"ButtonUIDLStart", "ButtonUI"}, {"ButtonUISetting", "ButtonUI"}, {"ButtonUISettingBack", "ButtonUI"},
    {"ButtonBrowse", "ButtonUI"}, {"txt_install_path", "EditUI"}, {"TextErrorInfo", "LabelUI"},
    {"ExitInstallContainer", ""}, {"ButtonUISure", "ButtonUI"}, {"ButtonUICancel", "ButtonUI"},
    {"BtnInstallClose", "ButtonUI"}, {"SetSpeedDlgCtn", ""}, {"SSDlgClose", "ButtonUI"},
    {"SSDlgOptNoLimit", "OptionUI"}, {"SSDlgOptLimit", "OptionUI"}, {"SSDlgSpeedEdit", "EditUI"},
    {"SSDlgOK", "ButtonUI"}, {"SSDlgCancel", "ButtonUI"}, {"wnd_mask", ""}, {"ButtonUILink", "ButtonUI"},
    {"UserInstallPara", "OptionUI"}, {"GameAtRun", "OptionUI"}, {"btn_exit_confirm", "ButtonUI"},
    {"btn_exit_cancel", "ButtonUI"}, {"btn_stop", "ButtonUI"}, {"BottomLayout", ""}, {"ctrl_cpright", ""},
    {"InstallingLayout", ""}, {"BottomInstallStateLayout", ""}, {"InstallingCenterPlaceholder", ""},
    {"PrggressLayout", ""}, {"InstallFailLayout", ""}, {"InstallPathLayout", ""}, {"ErrorPromptLayout", ""},
    {"AdvanceSettingLayout", ""}, {"OperationBtn", ""}, {"InstallCompleteLayout", ""}, {"ctn_slider", ""},
    {"TextUIDownloadSize", "LabelUI"}, {"txt_cancel_tips", ""}, {"TextPkgSizeInfo", "LabelUI"},
    {"disk_tips_ico_space", ""}, {"disk_tips_ico_warning", ""}, {"disk_tips_ico_wait", ""},
    {"fr_disk_state", ""}, {"fr_disk_usage", ""}, {"txt_total_size", ""}, {"txt_disk_used", ""},
    {"txt_disk_free", ""}, {"ctn_disk_used_size", ""}, {"ctn_need_size", ""},
};

class MainSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resources must be attached before LoadSkin, which finds the file through them. A failed
    // load ends SetUp and skips the test body.
    resources_.UseFolder(kResFolder);
    manager_.SetResources(&resources_);
    ASSERT_TRUE(manager_.LoadSkin("UISkinQuilldrop.xml"));
  }
  kit::Resources resources_;
  kit::CPaintManagerUI manager_;
};

TEST_F(MainSkin, HoldsEveryBoundControlWithItsKind) {
  for (const auto& bound : kBoundControls) {
    const kit::CControlUI* control = manager_.FindControl(bound.name);
    // The assert ends the test at the first missing name, so GetClass is never called on null.
    ASSERT_NE(control, nullptr) << bound.name;
    if (!bound.kind.empty()) {
      EXPECT_EQ(control->GetClass(), bound.kind) << bound.name;
    }
  }
}

TEST_F(MainSkin, WindowIsTheFixedSizeWithAnUnlabelledCaptionBand) {
  EXPECT_EQ(manager_.GetInitSize().cx, 462);
  EXPECT_EQ(manager_.GetInitSize().cy, 652);
  const kit::Rect caption = manager_.GetCaptionRect();
  ASSERT_GT(caption.right, caption.left);
  // Rendering lays the controls out, so GetPos gives real positions.
  manager_.Render();
  // Labels in the band would take the pointer and keep the window from being dragged.
  manager_.ForEachControl([&](kit::CControlUI& control) {
    if (!control.IsVisible()) return;
    const kit::Rect pos = control.GetPos();
    // A control counts when it overlaps the band and its bottom lies within it. With a band from 0
    // to 30, a control from 10 to 25 is checked, while a container from 10 to 400 is not.
    const bool in_band = pos.top < caption.bottom && pos.bottom > caption.top && pos.bottom <= caption.bottom;
    if (in_band) {
      EXPECT_NE(control.GetClass(), "LabelUI") << control.GetName();
      EXPECT_NE(control.GetClass(), "TextUI") << control.GetName();
    }
  });
}

TEST_F(MainSkin, LogInButtonsAreHidden) {
  EXPECT_FALSE(manager_.FindControl("LECLoginBtn")->IsVisible());
  EXPECT_FALSE(manager_.FindControl("LECLogoutBtn")->IsVisible());
}

// Texts come from the language files only: a literal text would show in one
// language whatever the player's language is.
TEST(MainSkinFile, CarriesNoLiteralTexts) {
  const std::string xml = ReadFileBytes(kResFolder + "/UISkinQuilldrop.xml");
  // An unreadable file reads as empty; asserting here keeps the regexes from passing on nothing.
  ASSERT_FALSE(xml.empty());
  // Whitespace must precede the name and a quote follow the equals sign, so textid=" and
  // attributes whose names merely end in text do not match.
  EXPECT_FALSE(std::regex_search(xml, std::regex(R"(\stext=")"))) << "a text attribute outside textid";
  EXPECT_FALSE(std::regex_search(xml, std::regex(R"(\stooltip=")"))) << "a tooltip outside tooltipid";
}

}  // namespace
