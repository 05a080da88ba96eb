// Keys typed on the virtual display reach the kit's dialogs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"
#include "kit/window/message_box.h"
#include "kit/window/window_messages.h"
#include "platform/message_queue.h"

// Xlib's macros come last.
#include "kit/window/x11_display.h"

namespace {

// What the timer types while the box's own loop runs.
std::string g_keys;

kit::LResult TypeKeys(kit::WindowHandle window, kit::MessageId message, kit::WParam, kit::LParam) {
  if (message == platform::kTimerMessage) {
    platform::KillTimer(window, 1);
    std::system(("xdotool key --delay 30 " + g_keys + " >/dev/null 2>&1").c_str());
  }
  return 0;
}

class X11Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
  }
};

TEST_F(X11Keyboard, MessageBoxAnswersReturnEscapeAndTheButtonTabReached) {
  struct Case {
    const char* keys;
    int buttons;
    int answer;
  };
  const Case cases[] = {
      {"Return", kit::kMbOkCancel, kit::kIdOk},  // the first button is the default
      {"Escape", kit::kMbOkCancel, kit::kIdCancel},
      {"Escape", kit::kMbYesNo, kit::kIdNo},
      {"Tab Tab Return", kit::kMbOkCancel, kit::kIdCancel},  // the focused button answers Return
      {"shift+Tab space", kit::kMbYesNo, kit::kIdNo},        // Shift+Tab starts at the last button
  };
  const platform::WindowHandle typist = platform::CreateWindow(platform::kStaticClassName, "typist");
  platform::SetWindowProcedure(typist, &TypeKeys);
  for (const Case& c : cases) {
    g_keys = c.keys;
    platform::SetTimer(typist, 1, 300);
    EXPECT_EQ(kit::MessageBox(nullptr, "Stop the installation?", "Question", c.buttons), c.answer) << c.keys;
  }
  platform::DestroyWindow(typist);
}

}  // namespace
