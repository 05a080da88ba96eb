// Keys typed on the virtual display reach the kit's dialogs.

#include <gtest/gtest.h>


#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_folder.h"
#include "kit/language/language_table.h"
#include "kit/support/test_window.h"
#include "kit/support/x11_test_display.h"
#include "kit/window/layout_report.h"
#include "kit/window/message_box.h"
#include "kit/window/popup_menu.h"
#include "kit/window/window_messages.h"
#include "platform/message_queue.h"

// Xlib's macros come last.
#include "kit/window/x11_display.h"

namespace {

// What the timer types while the box's own loop runs.
std::string g_keys;

kit::LResult TypeKeys(kit::WindowHandle window, kit::MessageId message, kit::WParam wparam, kit::LParam) {
  if (message == platform::kTimerMessage && wparam == 1) {
    platform::KillTimer(window, 1);
    std::system(("xdotool key --delay 30 " + g_keys + " >/dev/null 2>&1").c_str());
  } else if (message == platform::kTimerMessage && wparam == 2) {
    // A menu the keys did not close is closed by a click elsewhere, so that
    // a failing case ends instead of waiting for ever.
    platform::KillTimer(window, 2);
    std::system("xdotool mousemove --sync 1000 750 click 1 >/dev/null 2>&1");
  }
  return 0;
}

// The commands posted to a menu's owner.
std::vector<kit::WParam> g_commands;

kit::LResult RecordCommands(kit::WindowHandle, kit::MessageId message, kit::WParam wparam, kit::LParam) {
  if (message == kit::kCommandMessage) g_commands.push_back(wparam);
  return 0;
}

class X11Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    const kit_test::X11TestDisplay opened = kit_test::OpenX11TestDisplay();
    if (opened.display == nullptr) GTEST_SKIP() << opened.skip_reason;
    display_ = opened.display;
  }

  kit::X11Display* display_ = nullptr;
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

// The texts of the named controls of the window with `caption`, as the
// layout record shows them (name, then its text).
std::map<std::string, std::string> RecordedTexts(const std::string& record_path, const std::string& caption) {
  std::map<std::string, std::string> texts;
  std::istringstream in(ReadFileBytes(record_path));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() >= 2 && fields[0] == "window") inside = fields[1] == caption;
    if (inside && fields.size() >= 11 && fields[0] == "control") texts[fields[1]] = fields[10];
  }
  return texts;
}

// Once the box has painted, the texts it shows; then Escape answers it.
std::string g_record_path;
std::map<std::string, std::string> g_box_texts;

kit::LResult ReadBoxThenEscape(kit::WindowHandle window, kit::MessageId message, kit::WParam, kit::LParam) {
  if (message != platform::kTimerMessage) return 0;
  g_box_texts = RecordedTexts(g_record_path, "Frage");
  if (g_box_texts.empty()) return 0;  // not painted yet: the timer comes again
  platform::KillTimer(window, 1);
  std::system("xdotool key Escape >/dev/null 2>&1");
  return 0;
}

TEST_F(X11Keyboard, MessageBoxButtonsSpeakThePlayersLanguage) {
  TempFolder folder;
  g_record_path = folder.Path("layout.txt");
  setenv(kit::kLayoutFileVariable, g_record_path.c_str(), 1);
  ASSERT_TRUE(kit::LanguageTexts().LoadFromText(
      R"(<Language><Text id="TXT_OK" value="OK"/><Text id="TXT_CANCEL" value="Abbrechen"/>)"
      R"(<Text id="TXT_YES" value="Ja"/><Text id="TXT_NO" value="Nein"/></Language>)"));
  const struct {
    int buttons;
    std::map<std::string, std::string> texts;  // by button name
  } cases[] = {
      {kit::kMbOkCancel, {{"OK", "OK"}, {"Cancel", "Abbrechen"}}},
      {kit::kMbYesNo, {{"Yes", "Ja"}, {"No", "Nein"}}},
  };
  const platform::WindowHandle reader = platform::CreateWindow(platform::kStaticClassName, "reader");
  platform::SetWindowProcedure(reader, &ReadBoxThenEscape);
  for (const auto& c : cases) {
    g_box_texts.clear();
    platform::SetTimer(reader, 1, 200);
    kit::MessageBox(nullptr, "Download stoppen?", "Frage", c.buttons);
    std::map<std::string, std::string> shown;
    for (const auto& [name, text] : c.texts) shown[name] = g_box_texts[name];
    EXPECT_EQ(shown, c.texts) << c.buttons;
  }
  platform::DestroyWindow(reader);
  kit::LanguageTexts().LoadFromText("<Language/>");
  unsetenv(kit::kLayoutFileVariable);
}

// The tray menu has the keyboard: Escape closes it, the arrow keys move from
// item to item round the ends, and Return chooses the item they reached.
TEST_F(X11Keyboard, PopupMenuAnswersEscapeTheArrowsAndReturn) {
  struct Case {
    const char* keys;
    std::vector<kit::WParam> commands;
  };
  const Case cases[] = {
      {"Escape", {}},
      {"Down Return", {40004}},
      {"Down Down Return", {40003}},
      {"Up Return", {40003}},
      {"Down Down Down space", {40004}},
      {"Return Escape", {}},  // nothing reached yet: Return chooses nothing
  };
  const std::vector<kit::MenuItem> items{{"打开", 40004}, {"退出", 40003}};
  const platform::WindowHandle typist = platform::CreateWindow(platform::kStaticClassName, "typist");
  platform::SetWindowProcedure(typist, &TypeKeys);
  const platform::WindowHandle owner = platform::CreateWindow(platform::kStaticClassName, "menu owner");
  platform::SetWindowProcedure(owner, &RecordCommands);
  for (const Case& c : cases) {
    g_keys = c.keys;
    g_commands.clear();
    // Where the menu opens (xdotool's --sync would wait for a move that never comes).
    XWarpPointer(display_->display(), None, display_->root(), 0, 0, 0, 0, 300, 300);
    XSync(display_->display(), False);
    platform::SetTimer(typist, 1, 300);
    platform::SetTimer(typist, 2, 4000);
    EXPECT_TRUE(kit::TrackPopupMenu(items, owner)) << c.keys;
    platform::KillTimer(typist, 2);
    kit_test::PumpUntil([] { return false; }, 100);  // the posted command
    EXPECT_EQ(g_commands, c.commands) << c.keys;
  }
  platform::DestroyWindow(owner);
  platform::DestroyWindow(typist);
}

}  // namespace
