// The input method is opened for the first edit that gets the focus, not
// with the display or a window. A group of its own, so that it runs in a
// process where nothing has opened it yet (tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/controls/edit.h"
#include "kit/support/test_skin.h"
#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"

// Xlib's macros come last.
#include "kit/window/x11_display.h"
#include "kit/window/x11_window.h"

namespace {

using kit_test::PumpUntil;
using kit_test::TestWindow;

class X11InputMethod : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
    display_ = opened.display;
  }

  static void Click(const kit::Rect& window, const kit::Rect& control) {
    const std::string command = "xdotool mousemove --sync " + std::to_string(window.left + control.left + 6) + " " +
                                std::to_string(window.top + control.top + 8) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  kit::X11Display* display_ = nullptr;
};

void PrepareWindow(kit::CPaintManagerUI& manager) {
  kit_test::FillTestWindow(manager);
  manager.SetDPI(100);
}

TEST_F(X11InputMethod, OpensWhenAnEditFirstGetsTheFocusAndTypedTextComesThroughIt) {
  TestWindow window("UITestWindow.xml", PrepareWindow);
  ASSERT_NE(window.Create(nullptr, "Orbweld Downloader", 0, 0x100, 0, 0, 400, 340), nullptr);
  window.CenterWindow();
  window.ShowWindow(true, true);
  const auto* native = dynamic_cast<const kit::X11Window*>(window.GetNativeWindow());
  ASSERT_NE(native, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return native->IsVisible(); }, 5000));
  PumpUntil([] { return false; }, 200);
  const kit::Rect rect = window.GetWindowRect();

  // Shown, clicked and focused elsewhere: no input method yet.
  Click(rect, window.manager().FindControl("btn_install")->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return !window.notifications.empty(); }, 5000));
  EXPECT_FALSE(display_->input_method_asked());
  EXPECT_FALSE(native->has_input_context());

  auto* edit = dynamic_cast<kit::CEditUI*>(window.manager().FindControl("txt_install_path"));
  ASSERT_NE(edit, nullptr);
  Click(rect, edit->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return window.manager().GetFocus() == edit; }, 5000));
  EXPECT_TRUE(display_->input_method_asked());
  if (display_->InputMethod() == nullptr) GTEST_SKIP() << "the display offers no input method";
  EXPECT_TRUE(native->has_input_context());

  // Typed text now comes through it.
  ASSERT_EQ(std::system("xdotool key End type --delay 30 /games >/dev/null 2>&1"), 0);
  EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == "/opt/orbweld/games"; }, 5000)) << edit->GetText();
}

}  // namespace
