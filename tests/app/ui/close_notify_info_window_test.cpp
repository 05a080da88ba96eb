/*
 * Tests the close dialog headless, using the real skin folder. Clicks are simulated by passing a
 * "click" notification, with the named control as sender, straight to Notify. A recording actions
 * object then shows which calls each button makes. A separate table checks how
 * CloseNotifySpeedLimit reads a typed limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/close_notify_info_window.h"
#include "kit/resources/resources.h"
#include "kit/window/x11_display.h"

namespace {

using app::CloseNotifyInfoWindow;

// Records one string per call. The start-up call is recorded as remove or write, and the limit is
// recorded with its number.
class RecordingActions : public app::CloseNotifyActions {
 public:
  void ShowMainWindow() override { calls.push_back("show"); }
  void SetRunAtStartup(bool remove) override { calls.push_back(remove ? "startup:remove" : "startup:write"); }
  void Exit() override { calls.push_back("exit"); }
  void SetSpeedLimit(int limit) override { calls.push_back("limit:" + std::to_string(limit)); }
  std::vector<std::string> calls;
};

class CloseNotifyTest : public testing::Test {
 protected:
  void SetUp() override {
    // Turned back off in TearDown, so the headless setting does not carry into later tests.
    kit::SetHeadless(true);
    kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
    ASSERT_NE(dialog_.Create(nullptr, "close", kit::kStyleVisible, 0), nullptr);
  }
  void TearDown() override { kit::SetHeadless(false); }
  // If the skin has no control of that name, the assertion fails the test and returns before
  // Notify is called.
  void Click(const char* name) {
    kit::Notification notification{"click", dialog_.GetPaintManager().FindControl(name)};
    ASSERT_NE(notification.sender, nullptr) << name;
    dialog_.Notify(notification);
  }

  RecordingActions actions_;
  // Declared after actions_, so the recorder is constructed before the dialog receives its address
  // and is destroyed after it.
  CloseNotifyInfoWindow dialog_{&actions_};
};

TEST_F(CloseNotifyTest, ButtonsActAsTheDialogWithoutOptions) {
  struct Case {
    const char* button;
    std::vector<std::string> calls;
    bool visible_after;
  };
  const Case cases[] = {
      {"ButtonUICancel", {"show"}, false},
      {"ButtonClose", {"show"}, false},
      // The options are never offered: the choices in the skin are not read.
      {"ButtonUISure", {"startup:write", "exit"}, false},
  };
  // Each case clears the log and shows the dialog again, so every button starts from a visible
  // dialog with no recorded calls.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.button);
    actions_.calls.clear();
    dialog_.ShowWindow(true);
    Click(test.button);
    EXPECT_EQ(actions_.calls, test.calls);
    EXPECT_EQ(dialog_.IsVisible(), test.visible_after);
  }
}

TEST_F(CloseNotifyTest, MinimiseButtonMinimisesAndOtherNotificationsDoNothing) {
  // A notification other than click, even from the confirm button, must record no call.
  kit::Notification changed{"selectchanged", dialog_.GetPaintManager().FindControl("ButtonUISure")};
  dialog_.Notify(changed);
  EXPECT_TRUE(actions_.calls.empty());
  Click("ButtonMin");
  EXPECT_TRUE(dialog_.IsMinimized());
}

TEST(CloseNotifySpeedLimit, ReadsTheLeadingNumberWithTenForNothing) {
  struct Case {
    const char* text;
    int limit;
  };
  // Empty text, zero and text with no leading digits all give 10. Only the leading digits count,
  // so "12a3" gives 12. A number too large for an int gives 2147483647.
  const Case cases[] = {{"", 10}, {"0", 10}, {"abc", 10}, {"512", 512}, {"12a3", 12}, {"99999999999999999999", 2147483647}};
  for (const Case& test : cases) EXPECT_EQ(app::CloseNotifySpeedLimit(test.text), test.limit) << test.text;
}

}  // namespace
