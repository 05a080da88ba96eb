/*
 * Loads each skin into its own resources and paint manager. Each control the window code looks up
 * by name must exist, and its class must match when a kind is given. It then renders the skin and
 * requires a non-empty caption band with no visible text or label control lying within it. Last,
 * it scans the raw XML for literal text or tooltip attributes and for round corners.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_folder.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"

namespace {

const std::string kResFolder = ORBWELD_SOURCE_DIR "/res";

// An empty kind means the control only has to exist, whatever its class.
struct BoundControl {
  std::string_view name;
  std::string_view kind;
};

struct SkinCase {
  std::string_view file;
  std::vector<BoundControl> bound;
};

// The controls each window reaches by name, with the kind its code needs.
const SkinCase kSkins[] = {
    {"UITips.xml",
     {{"TMCClose", "ButtonUI"}, {"WarningTipsCtn", ""}, {"WTCTitle", "LabelUI"}, {"WTCContent", ""},
      {"WTCCancel", "ButtonUI"}, {"WTCOK", "ButtonUI"}}},
    {"UISkinCloseInfo.xml",
     {{"ButtonUISure", "ButtonUI"}, {"ButtonUICancel", "ButtonUI"}, {"EditUISpeed", "EditUI"},
      {"OptionUISpeed", "OptionUI"}, {"OptionUI1", "OptionUI"}, {"OptionUIOnLaunch", "OptionUI"},
      {"ButtonClose", "ButtonUI"}, {"ButtonMin", "ButtonUI"}}},
};

TEST(TipsAndCloseSkins, HoldEveryBoundControlAndAnUnlabelledCaptionBand) {
  for (const SkinCase& skin : kSkins) {
    SCOPED_TRACE(std::string(skin.file));
    // Separate resources and a separate manager for each skin, so nothing is taken from the global
    // skin resources.
    kit::Resources resources;
    resources.UseFolder(kResFolder);
    kit::CPaintManagerUI manager;
    manager.SetResources(&resources);
    ASSERT_TRUE(manager.LoadSkin(skin.file));
    for (const auto& bound : skin.bound) {
      const kit::CControlUI* control = manager.FindControl(bound.name);
      ASSERT_NE(control, nullptr) << bound.name;
      if (!bound.kind.empty()) {
        EXPECT_EQ(control->GetClass(), bound.kind) << bound.name;
      }
    }
    const kit::Rect caption = manager.GetCaptionRect();
    ASSERT_GT(caption.right, caption.left);
    // Rendering lays the controls out, so GetPos returns real positions.
    manager.Render();
    // A label in the band would take the pointer and keep the window from being dragged.
    manager.ForEachControl([&](kit::CControlUI& control) {
      if (!control.IsVisible()) return;
      const kit::Rect pos = control.GetPos();
      // The control has to overlap the band and end inside it. With a band from 0 to 30, a control
      // from 10 to 28 counts and one from 20 to 40 does not.
      if (pos.top < caption.bottom && pos.bottom > caption.top && pos.bottom <= caption.bottom) {
        EXPECT_NE(control.GetClass(), "TextUI") << control.GetName();
        EXPECT_NE(control.GetClass(), "LabelUI") << control.GetName();
      }
    });
    const std::string xml = ReadFileBytes(kResFolder + "/" + std::string(skin.file));
    // The space plus text=" pattern does not match textid=" because the id sits between text and
    // the equals sign.
    EXPECT_FALSE(std::regex_search(xml, std::regex(R"(\stext=")"))) << "a text attribute outside textid";
    EXPECT_FALSE(std::regex_search(xml, std::regex(R"(\stooltip=")"))) << "a tooltip outside tooltipid";
    // Round corners would be drawn square: the skins give none.
    EXPECT_EQ(xml.find("roundcorner"), std::string::npos);
  }
}

}  // namespace
