/*
 * Drives CMyTrayIcon against a fake notification area and a recording owner: adding and removing
 * the icon, cutting its tip to the UTF-16 limit, putting it back when a new tray manager announces
 * itself, and passing pointer messages on. The fakes append to call lists so each test can check
 * both the order and the number of host and owner calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/tray_icon.h"
#include "platform/message_queue.h"

namespace {

using app::CMyTrayIcon;

// Records what reaches the notification area, in order.
class FakeTrayHost : public app::ITrayHost {
 public:
  // Keeps the data of the last add so Remove can check it, and returns accept so a test can make
  // the add fail.
  bool Add(const kit::TrayIconData& data) override {
    calls.push_back("add:" + data.tip);
    last = data;
    return accept;
  }
  // Reports "remove" only while the icon's window still exists and the id is the one added last; a
  // removal after the window is gone shows up as "remove:stale".
  bool Remove(kit::WindowHandle window, uintptr_t id) override {
    calls.push_back(platform::IsWindow(window) && id == last.id ? "remove" : "remove:stale");
    return true;
  }
  bool accept = true;
  std::vector<std::string> calls;
  kit::TrayIconData last;
};

class RecordingOwner : public app::ITrayIconOwner {
 public:
  void ShowAndActivate() override { calls.push_back("show"); }
  void ShowTrayMenu() override { calls.push_back("menu"); }
  std::vector<std::string> calls;
};

class TrayIconTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tray_.Initialize(false)); }
  FakeTrayHost host_;
  RecordingOwner owner_;
  // host_ and owner_ are declared above tray_, so both exist before the tray icon is built with
  // them.
  CMyTrayIcon tray_{&owner_, host_};
};

// Length is counted in UTF-16 units, and a character is never split. 125 a's plus a four-byte
// character would need 127 units, so the character is dropped (125 bytes); with 124 a's it fits
// exactly (124 + 4 = 128 bytes). "下" plus 127 a's is cut to 1 + 125 units, which is 3 + 125 bytes.
TEST(TrayTip, IsCutTo126Utf16Units) {
  struct Case {
    std::string caption;
    size_t expected_bytes;
  };
  const Case cases[] = {
      {"Orbweld Downloader", 18},
      {std::string(126, 'a'), 126},
      {std::string(200, 'a'), 126},
      {std::string(125, 'a') + "\xF0\x9F\x98\x80", 125},  // a pair would pass the limit
      {std::string(124, 'a') + "\xF0\x9F\x98\x80", 128},
      {std::string(130, 'a').replace(0, 3, "下"), 3 + 125},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(app::CutToUtf16Units(test.caption, CMyTrayIcon::kMaxTipLength).size(), test.expected_bytes);
  }
}

// RemoveIcon on an icon already removed calls the host no more. After the clear, the first
// announcement finds the icon removed and only adds it.
TEST_F(TrayIconTest, AddsOnceRemovesOnceAndComesBackWithANewTrayManager) {
  const kit::MessageId taskbar_created = platform::RegisterMessageName(kit::kTaskbarCreatedName);
  tray_.SetTaskbarCreatedMessage(taskbar_created);
  tray_.Create({}, std::string(300, 'x'));
  EXPECT_EQ(tray_.tip().size(), 126u);
  EXPECT_EQ(host_.last.callback_message, CMyTrayIcon::kTrayNotifyMessage);
  EXPECT_NE(host_.last.window, nullptr);
  EXPECT_TRUE(tray_.RemoveIcon());
  EXPECT_TRUE(tray_.RemoveIcon());
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"add:" + tray_.tip(), "remove"}));

  host_.calls.clear();
  tray_.OnRecvWndMsg(nullptr, taskbar_created, 0, 0);
  tray_.OnRecvWndMsg(nullptr, taskbar_created, 0, 0);
  // The second announcement finds the icon shown: it is put back once more, not twice side by side.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"add:" + tray_.tip(), "remove", "add:" + tray_.tip()}));
}

// A refused add leaves the icon marked removed, and the next announcement adds it again.
TEST_F(TrayIconTest, AFailedAddIsTriedAgainByTheNextTrayManager) {
  host_.accept = false;
  tray_.SetTaskbarCreatedMessage(platform::RegisterMessageName(kit::kTaskbarCreatedName));
  tray_.Create({}, "Orbweld Downloader");
  EXPECT_TRUE(tray_.icon_removed());
  host_.accept = true;
  tray_.OnRecvWndMsg(nullptr, platform::RegisterMessageName(kit::kTaskbarCreatedName), 0, 0);
  EXPECT_FALSE(tray_.icon_removed());
}

// Only the tray callback message is handled: a double click shows the owner, a right-button
// release opens the menu, and the same pointer code under another message id does nothing.
TEST_F(TrayIconTest, PointerMessagesReachTheOwner) {
  struct Case {
    kit::MessageId message;
    kit::LParam lparam;
    const char* expected;
  };
  const Case cases[] = {
      {CMyTrayIcon::kTrayNotifyMessage, kit::kLButtonDblClkMessage, "show"},
      {CMyTrayIcon::kTrayNotifyMessage, kit::kRButtonUpMessage, "menu"},
      {CMyTrayIcon::kTrayNotifyMessage, kit::kLButtonDownMessage, ""},
      {kit::kLButtonDblClkMessage, kit::kLButtonDblClkMessage, ""},
  };
  for (const Case& test : cases) {
    owner_.calls.clear();
    tray_.OnRecvWndMsg(nullptr, test.message, 0, test.lparam);
    EXPECT_EQ(owner_.calls.empty() ? "" : owner_.calls.front(), std::string(test.expected)) << test.message;
  }
  EXPECT_TRUE(host_.calls.empty()) << "without a registered announcement nothing is added";
}

// The host sees "remove", not "remove:stale", so the icon goes while its window still exists; a
// second OnDestroy still returns true without removing again.
TEST_F(TrayIconTest, DestroyRemovesTheIconBeforeTheWindowAndOnlyOnce) {
  tray_.Create({}, "Orbweld Downloader");
  const kit::WindowHandle window = host_.last.window;
  ASSERT_TRUE(platform::IsWindow(window));
  EXPECT_TRUE(tray_.OnDestroy());
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"add:Orbweld Downloader", "remove"}));
  EXPECT_TRUE(tray_.OnDestroy());
  EXPECT_EQ(host_.calls.size(), 2u);
}

}  // namespace
