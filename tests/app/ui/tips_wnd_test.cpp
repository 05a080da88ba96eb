/*
 * Checks the tips overlay from three sides: how a button's JSON parameter is read into visibility,
 * close and kept-text settings; how a CTipsWnd attached over a headless owner window shows
 * content, broadcasts button clicks to bus subscribers and hides itself; and how dragging the
 * overlay moves its owner. Each fixture test builds the owner, the overlay and a listener afresh,
 * and every showing goes through Attach before Show.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/tips_messages.h"
#include "app/ui/tips_wnd.h"
#include "app/ui/warning_tips.h"
#include "framework/bus/control_base.h"
#include "kit/controls/control.h"
#include "kit/resources/resources.h"
#include "kit/window/x11_display.h"

namespace {

using app::CTipsWnd;
using app::ReadTipsButtonSetting;

// Only a JSON integer counts: 1 turns a flag on, 0 or -3 turns it off, while booleans, strings,
// floats and a value too large for 32 bits leave the defaults (hidden, closing). The parameter
// text is kept only when it parses as a JSON object; an array, non-JSON or empty text keeps "".
TEST(TipsButtonSetting, TakesOnlyTrueIntegers) {
  struct Case {
    const char* param;
    bool visible;
    bool close_wnd;
    bool kept;
  };
  const Case cases[] = {
      {R"({"visible":1,"close_wnd":1})", true, true, true},
      {R"({"visible":1,"close_wnd":0})", true, false, true},
      {R"({"visible":0,"close_wnd":-3})", false, false, true},
      {R"({"visible":true,"close_wnd":false})", false, true, true},
      {R"({"visible":"1","close_wnd":"0"})", false, true, true},
      {R"({"visible":1.0,"close_wnd":0.0})", false, true, true},
      {R"({"visible":4294967297})", false, true, true},
      {R"({"click_msg":"x"})", false, true, true},
      {R"([1])", false, true, false},
      {"not json", false, true, false},
      {"", false, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.param);
    const app::TipsButtonSetting setting = ReadTipsButtonSetting(test.param);
    EXPECT_EQ(setting.visible, test.visible);
    EXPECT_EQ(setting.close_wnd, test.close_wnd);
    EXPECT_EQ(setting.param, test.kept ? test.param : "");
  }
}

// The main window's stand-in.
class OwnerWindow : public kit::CWindowWnd {
 protected:
  std::string_view GetWindowClassName() const override { return "TipsOwner"; }
};

// Records the msg of every broadcast tips message, in the order heard, so tests can check which
// button parameters went out.
class Listener : public framework::control_base {
 public:
  Listener() {
    subscribe_typed<app::i_broadcast_tips_wnd_msg>(
        [this](std::shared_ptr<app::i_broadcast_tips_wnd_msg> message) { heard.push_back(message->msg); });
  }
  std::vector<std::string> heard;
};

class TipsWndTest : public testing::Test {
 protected:
  // The overlay is created without a parent; it only gets a window once ShowTips attaches it to
  // the owner.
  void SetUp() override {
    kit::SetHeadless(true);
    kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
    owner_.Create(nullptr, "owner", kit::kStyleVisible, 0, 10, 20, 462, 652);
    tips_ = std::make_shared<CTipsWnd>(nullptr);
  }
  // The overlay is released while still headless, before the display mode is switched back.
  void TearDown() override {
    tips_.reset();
    kit::SetHeadless(false);
  }

  // The ASSERT returns from this helper only, so a failed Attach skips Show and the test's later
  // checks report the failure.
  void ShowTips(const app::WarningTipsInfo& info) {
    ASSERT_TRUE(tips_->Attach(owner_.GetHWND()));
    std::string json;
    tips_->Show(true, info.to_string(json));
  }
  kit::CControlUI* Control(const char* name) { return tips_->GetPaintManager()->FindControl(name); }
  // The click notification goes straight to the paint manager, so it does not depend on where the
  // control is drawn.
  void Click(const char* name) { tips_->GetPaintManager()->SendNotify(Control(name), "click"); }

  OwnerWindow owner_;
  std::shared_ptr<CTipsWnd> tips_;
  Listener listener_;
};

// Show before Attach must not create a window, and Attach refuses a null owner.
TEST_F(TipsWndTest, ShowBeforeAttachDoesNothingAndAMissingOwnerIsRefused) {
  tips_->Show(true, "{}");
  EXPECT_EQ(tips_->GetHWND(), nullptr);
  EXPECT_FALSE(tips_->Attach(nullptr));
}

// Without button parameters both buttons stay hidden and the title falls back to its default; the
// overlay exactly covers the owner, and closing through the title bar broadcasts nothing.
TEST_F(TipsWndTest, OnlyContentShowsDefaultTitleAndNoButtonUntilTheCloseButton) {
  app::WarningTipsInfo info;
  info.content = "请先登录账号，再进行下载！";
  ShowTips(info);
  EXPECT_TRUE(tips_->IsVisible());
  EXPECT_EQ(tips_->GetWindowRect(), owner_.GetWindowRect());
  EXPECT_TRUE(Control("WarningTipsCtn")->IsVisible());
  EXPECT_EQ(Control("WTCTitle")->GetText(), "提示");
  EXPECT_EQ(Control("WTCContent")->GetText(), info.content);
  EXPECT_FALSE(Control("WTCOK")->IsVisible());
  EXPECT_FALSE(Control("WTCCancel")->IsVisible());
  Click("TMCClose");
  EXPECT_FALSE(tips_->IsVisible());
  EXPECT_TRUE(listener_.heard.empty());
}

// Cancel's close_wnd 0 keeps the window open; each click broadcasts the button's whole parameter,
// so heard holds cancel then confirm.
TEST_F(TipsWndTest, ButtonsBroadcastTheirParamAndCloseByTheirFlag) {
  app::WarningTipsInfo info;
  info.confirm_param = R"({"visible":1,"close_wnd":1,"click_msg":"logout"})";
  info.cancel_param = R"({"visible":1,"close_wnd":0})";
  ShowTips(info);
  ASSERT_TRUE(Control("WTCOK")->IsVisible());
  Click("WTCCancel");
  EXPECT_TRUE(tips_->IsVisible()) << "close_wnd 0 keeps the window";
  Click("WTCOK");
  EXPECT_FALSE(tips_->IsVisible());
  EXPECT_EQ(listener_.heard, (std::vector<std::string>{info.cancel_param, info.confirm_param}));

  // Nothing of the last showing is kept.
  ShowTips(app::WarningTipsInfo{});
  EXPECT_EQ(Control("WTCContent")->GetText(), "警告");
  EXPECT_FALSE(Control("WTCOK")->IsVisible());
}

// A position change reported for the overlay is passed to the owner, which takes the same top-left
// corner and keeps its size.
TEST_F(TipsWndTest, MovingTheOverlayMovesTheOwner) {
  ShowTips(app::WarningTipsInfo{});
  const kit::Rect before = owner_.GetWindowRect();
  const kit::Rect moved{200, 150, 200 + before.width(), 150 + before.height()};
  // What the window layer reports while the overlay is dragged.
  kit::WindowPos pos{moved.left, moved.top, 462, 652};
  tips_->SendMessage(kit::kWindowPosChangingMessage, 0, reinterpret_cast<kit::LParam>(&pos));
  EXPECT_EQ(owner_.GetWindowRect(), moved);
}

// A positive first argument decides the result (144 gives 150) whatever the second; zero or a
// negative value returns the second unchanged.
TEST(TipsWindowScale, DebugDpiWinsOverTheDisplay) {
  EXPECT_EQ(app::TipsWindowScale(144, 100), 150);
  EXPECT_EQ(app::TipsWindowScale(0, 125), 125);
  EXPECT_EQ(app::TipsWindowScale(-5, 200), 200);
}

}  // namespace
