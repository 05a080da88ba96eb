/*
 * Tests of the kit's window layer in headless mode, and of decoding .ico files. The HeadlessWindow
 * fixture switches headless mode on around each test, so windows get a kit::HeadlessWindow native
 * window instead of a display. The tests drive windows by sending them messages, then pump the
 * queue with PumpUntil until timers, paints or destruction have taken effect. SelfEndingWindow
 * checks that a window may destroy and delete itself inside one of its own notifications. MakeIco
 * and Bitmap build icon files byte by byte, so the decoders can be checked against known sizes,
 * colours and masks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/graphics/icon_file.h"
#include "kit/support/test_skin.h"
#include "kit/support/test_window.h"
#include "kit/window/headless_window.h"
#include "kit/window/message_box.h"
#include "kit/window/popup_menu.h"
#include "kit/window/tray_icon.h"
#include "kit/window/window_messages.h"
#include "kit/window/x11_display.h"
#include "platform/debug_output.h"
#include "platform/message_queue.h"

namespace {

using kit_test::PumpUntil;
using kit_test::TestWindow;

class HeadlessWindow : public ::testing::Test {
 protected:
  // Headless mode is set through a free function, so it is kit-wide state; switching it back off
  // in TearDown keeps later tests in the same process from inheriting it.
  void SetUp() override { kit::SetHeadless(true); }
  void TearDown() override { kit::SetHeadless(false); }
};

TEST_F(HeadlessWindow, CreatedFromASkinAndDrivenByMessages) {
  TestWindow window("UITestWindow.xml");
  const platform::WindowHandle handle = window.Create(nullptr, "Orbweld Downloader", kit::kStyleVisible, 0x100);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(platform::WindowTitle(handle), "Orbweld Downloader");
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(window.GetWindowRect().width(), 400) << "the skin's size at 100 %";

  // Input arrives as messages, is offered to the paint manager and becomes notifications.
  kit::CControlUI* install = window.manager().FindControl("btn_install");
  // Controls have an empty position until a paint lays them out, so the queue is pumped until the
  // button has one; a click sent earlier would land on nothing.
  ASSERT_TRUE(PumpUntil([&] { return !install->GetPos().empty(); }, 2000)) << "laid out by the paint message";
  const kit::Rect button = install->GetPos();
  // Five pixels inside the button's top-left corner, so both messages hit the button and not its
  // edge.
  const kit::LParam at = kit::PackPoint(button.left + 5, button.top + 5);
  window.SendMessage(kit::kLButtonDownMessage, 0, at);
  window.SendMessage(kit::kLButtonUpMessage, 0, at);
  EXPECT_EQ(window.notifications, std::vector<std::string>{"click:btn_install"});

  // Timers of the message layer reach the window.
  ASSERT_TRUE(platform::SetTimer(handle, 7, 10));
  EXPECT_TRUE(PumpUntil([&] { return !window.events.empty(); }, 2000));
  platform::KillTimer(handle, 7);
  EXPECT_EQ(window.events, std::vector<std::string>{"timer:7"});
  window.events.clear();

  // A system command takes effect while SendMessage runs, so IsMinimized can be checked straight
  // afterwards.
  window.SendMessage(kit::kSysCommandMessage, kit::kScMinimize);
  EXPECT_TRUE(window.IsMinimized());
  window.SendMessage(kit::kSysCommandMessage, kit::kScRestore);
  EXPECT_FALSE(window.IsMinimized());

  // A handler may keep the window open; otherwise close destroys it and the
  // final callback comes last.
  window.refuse_close = true;
  window.Close();
  EXPECT_TRUE(PumpUntil([&] { return !window.events.empty(); }, 2000));
  EXPECT_TRUE(platform::IsWindow(handle));
  window.refuse_close = false;
  window.Close();
  EXPECT_TRUE(PumpUntil([&] { return !platform::IsWindow(handle); }, 2000));
  EXPECT_EQ(window.events, (std::vector<std::string>{"close", "close", "destroy", "final"}));
  // Once the final message has come, the object no longer holds a handle.
  EXPECT_EQ(window.GetHWND(), nullptr);
}

// A window that ends itself from inside its own notification handler: it
// destroys its native window and deletes its object (its paint manager and
// controls with it) while the kit is still delivering the event.
class SelfEndingWindow : public kit::CWindowWnd, public kit::INotifyUI {
 public:
  // deleted_ points at the test's flag, because after OnFinalMessage the object is gone and only
  // that flag can tell the test it was deleted.
  SelfEndingWindow(std::string end_on, bool* deleted) : end_on_(std::move(end_on)), deleted_(deleted) {}
  kit::CPaintManagerUI& manager() { return manager_; }

  void Notify(kit::Notification& n) override {
    // Only the one notification named by end_on_, written as "type:sender", ends the window.
    if (n.type + ":" + n.sender->GetName() != end_on_) return;
    ended_ = true;
    // The test expects this to reach OnFinalMessage, which deletes the object while the kit is
    // still inside this Notify call.
    platform::DestroyWindow(GetHWND());
  }
  // Static, so Unreachable, which holds no pointer to the window, can read it, and it can still be
  // read after the window is deleted.
  static inline bool ended_ = false;

 protected:
  std::string_view GetWindowClassName() const override { return "KitSelfEndingWindow"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override {
    // On the create message the paint manager is bound to the new handle and given the test skin
    // before the skin is loaded; a failed load returns -1 from the handler.
    if (message == platform::kCreateMessage) {
      manager_.Init(GetHWND());
      manager_.SetResources(&kit_test::TestSkin());
      if (!manager_.LoadSkin("UITestWindow.xml")) return -1;
      manager_.AddNotifier(this);
      manager_.AddNotifier(&second_receiver_);  // must not be reached once the window is gone
      return 0;
    }
    kit::LResult result = 0;
    // Messages the paint manager handles return its result; all others go to the base window's
    // handling.
    if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }
  // Sets the test's flag first, because after delete this neither manager_ nor its controls exist.
  void OnFinalMessage(kit::WindowHandle) override {
    *deleted_ = true;
    delete this;
  }

 private:
  // Registered after the window itself; once ended_ is set, any notification it receives is
  // reported as a failure.
  struct Unreachable : kit::INotifyUI {
    void Notify(kit::Notification& n) override {
      if (ended_) ADD_FAILURE() << "reached after the end: " << n.type;
    }
  };
  std::string end_on_;
  bool* deleted_;
  Unreachable second_receiver_;
  kit::CPaintManagerUI manager_;
};

TEST_F(HeadlessWindow, AWindowMayEndItselfFromItsOwnNotification) {
  struct Case {
    const char* end_on;
    std::vector<const char*> clicks;  // controls clicked in turn
    const char* typed;                // text typed at the end, if any
    bool window_focus_lost;
  };
  // Two cases end on the edit's kill-focus: one by clicking the button after the edit, the other
  // by the window losing focus, which window_focus_lost sends as kKillFocusMessage.
  const Case cases[] = {
      {"click:btn_install", {"btn_install"}, nullptr, false},
      {"click:CheckReadTx", {"CheckReadTx"}, nullptr, false},  // an option goes on to its own selection
      {"selectchanged:CheckReadTx", {"CheckReadTx"}, nullptr, false},
      {"selectchanged:SSDlgOptLimit", {"SSDlgOptLimit"}, nullptr, false},  // the group's other option is next
      {"killfocus:txt_install_path", {"txt_install_path", "btn_install"}, nullptr, false},  // the press goes on
      {"killfocus:txt_install_path", {"txt_install_path"}, nullptr, true},
      {"textchanged:txt_install_path", {"txt_install_path"}, "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_on);
    bool deleted = false;
    // Reset for each case, since the static flag is left true by the case before.
    SelfEndingWindow::ended_ = false;
    // On the heap because OnFinalMessage deletes the object.
    auto* window = new SelfEndingWindow(c.end_on, &deleted);
    const platform::WindowHandle handle = window->Create(nullptr, "ending", 0, 0);
    ASSERT_NE(handle, nullptr);
    window->manager().Render();
    // All click points are read before any click, because after the first click the window and its
    // controls may already be gone.
    std::vector<kit::LParam> points;
    for (const char* name : c.clicks) {
      const kit::Rect r = window->manager().FindControl(name)->GetPos();
      points.push_back(kit::PackPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    for (kit::LParam at : points) {
      platform::SendMessage(handle, kit::kLButtonDownMessage, 0, at);
      platform::SendMessage(handle, kit::kLButtonUpMessage, 0, at);
    }
    if (c.typed != nullptr) {
      const std::string text = c.typed;
      // The text's address travels as the WParam; SendMessage handles it before returning, so the
      // local string outlives its use.
      platform::SendMessage(handle, kit::kTextInputMessage, reinterpret_cast<kit::WParam>(&text), 0);
    }
    if (c.window_focus_lost) platform::SendMessage(handle, kit::kKillFocusMessage, 0, 0);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(platform::IsWindow(handle));
    // Deletes the window only when it did not end itself, so a failing case does not leak it.
    if (!deleted) delete window;
  }
}

// Without a display a window keeps the state a shown window would have:
// shown or hidden, minimised, its place; centring has no screen to centre
// on but the owner's window. Gone, it is neither shown nor anywhere.
TEST_F(HeadlessWindow, WindowOperationsKeepTheirStateWithoutADisplay) {
  TestWindow owner("UITestWindow.xml");
  // Position 100,50 with size 400 x 300 gives the rectangle {100, 50, 500, 350} checked next;
  // style 0 leaves the window hidden.
  ASSERT_NE(owner.Create(nullptr, "owner", 0, 0, 100, 50, 400, 300), nullptr);
  EXPECT_NE(dynamic_cast<kit::HeadlessWindow*>(owner.GetNativeWindow()), nullptr);
  EXPECT_EQ(owner.GetWindowRect(), (kit::Rect{100, 50, 500, 350}));
  EXPECT_FALSE(owner.IsVisible());
  owner.Minimize();
  EXPECT_TRUE(owner.IsMinimized());
  owner.Activate();  // shown and no longer minimised
  EXPECT_TRUE(owner.IsVisible());
  EXPECT_FALSE(owner.IsMinimized());
  owner.ShowWindow(false);
  EXPECT_FALSE(owner.IsVisible());
  EXPECT_EQ(owner.GetStyle() & kit::kStyleVisible, 0u);
  owner.CenterWindow();
  EXPECT_EQ(owner.GetWindowRect(), (kit::Rect{0, 0, 400, 300})) << "no screen: the top left corner";
  // {10, 20, 410, 220} is 400 x 200, and the paint manager's client size is expected to equal the
  // whole window's.
  owner.MoveWindow({10, 20, 410, 220});
  EXPECT_EQ(owner.manager().GetClientSize(), (kit::Size{400, 200})) << "a new size reaches the paint manager";

  TestWindow dialog("UITestWindow.xml");
  ASSERT_NE(dialog.Create(owner.GetHWND(), "dialog", 0, 0, 0, 0, 200, 100), nullptr);
  // The owner now spans {10, 20, 410, 220}, centre 210,120; a 200 x 100 dialog centred there
  // starts at 210 - 100 = 110 and 120 - 50 = 70.
  dialog.CenterWindow();
  EXPECT_EQ(dialog.GetWindowRect(), (kit::Rect{110, 70, 310, 170})) << "centred on its owner";

  const platform::WindowHandle handle = owner.GetHWND();
  // Destroyed through the platform handle rather than the object; the object must still notice and
  // drop its native window.
  platform::DestroyWindow(handle);
  EXPECT_EQ(owner.GetNativeWindow(), nullptr);
  EXPECT_FALSE(owner.IsVisible());
  EXPECT_EQ(owner.GetWindowRect(), kit::Rect{});
  owner.ShowWindow(true);  // nothing to show
  EXPECT_FALSE(owner.IsVisible());
}

TEST_F(HeadlessWindow, CreationFailsWhenTheSkinIsMissing) {
  TestWindow window("NoSuchSkin.xml");
  EXPECT_EQ(window.Create(nullptr, "x", kit::kStyleVisible, 0), nullptr);
}

// The DPI is set in the prepare callback, and the skin is expected at 150 %: 400 wide at 100 %
// becomes 600, and 510 is 340 scaled by the same factor.
TEST_F(HeadlessWindow, ScaledWindowTakesTheScaledSkinSize) {
  TestWindow window("UITestWindow.xml", [](kit::CPaintManagerUI& manager) { manager.SetDPI(150); });
  ASSERT_NE(window.Create(nullptr, "scaled", 0, 0), nullptr);
  EXPECT_FALSE(window.IsVisible());
  EXPECT_EQ(window.GetWindowRect().width(), 600);
  EXPECT_EQ(window.GetWindowRect().height(), 510);
}

TEST_F(HeadlessWindow, DialogsNeverWaitWithoutADisplay) {
  std::string logged;
  // The boxes have no display to wait on; they answer at once and write their caption and text to
  // the debug output, which this sink collects.
  platform::SetDebugOutputSinkForTesting([&](std::string_view text) { logged += text; });
  EXPECT_EQ(kit::MessageBox(nullptr, "Something failed", "Error", kit::kMbOk), kit::kIdOk);
  EXPECT_EQ(kit::MessageBox(nullptr, "Really?", "Question", kit::kMbYesNo), kit::kIdYes);
  EXPECT_EQ(kit::MessageBox(nullptr, "Go on?", "Question", kit::kMbOkCancel), kit::kIdOk);
  // The sink is removed before the checks, as its lambda refers to the local string logged.
  platform::SetDebugOutputSinkForTesting({});
  EXPECT_NE(logged.find("Error: Something failed"), std::string::npos);
  EXPECT_NE(logged.find("Question: Really?"), std::string::npos);

  // Without a display, menus and tray icons report failure instead of waiting or showing anything.
  EXPECT_FALSE(kit::TrackPopupMenu({{"Open", 40004}, {"Exit", 40003}}, nullptr));
  kit::TrayIconData tray;
  // A plain window of the static class stands as the tray icon's owner.
  tray.window = platform::CreateWindow(platform::kStaticClassName, "tray");
  EXPECT_FALSE(kit::AddTrayIcon(tray));
  EXPECT_FALSE(kit::RemoveTrayIcon(tray.window, 0));
  platform::DestroyWindow(tray.window);
}

// An .ico file with the given entries, each (width, data).
std::string MakeIco(const std::vector<std::pair<int, std::string>>& entries) {
  // Little-endian writers, as the .ico format stores its numbers.
  auto u16 = [](std::string& s, int v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
  std::string file;
  // The header: a reserved zero, image type 1 for icons, and the entry count.
  u16(file, 0);
  u16(file, 1);
  u16(file, static_cast<int>(entries.size()));
  // Image data starts after the 6-byte header and one 16-byte directory entry per image: two
  // entries put the first image at 38.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const auto& [width, data] : entries) {
    // Width and height are single bytes, so 256 is written as 0.
    file += static_cast<char>(width == 256 ? 0 : width);
    file += static_cast<char>(width == 256 ? 0 : width);
    file += '\0';
    file += '\0';
    // One colour plane and 32 bits per pixel.
    u16(file, 1);
    u16(file, 32);
    // Each entry gives its data size and offset; the offset then moves past that data, as the data
    // is appended in the same order below.
    u32(file, static_cast<uint32_t>(data.size()));
    u32(file, offset);
    offset += static_cast<uint32_t>(data.size());
  }
  for (const auto& entry : entries) file += entry.second;
  return file;
}

// A bitmap entry: 32-bit pixels of one colour (alpha 0 when mask_only), and
// a mask whose left half is transparent.
std::string Bitmap(int size, uint32_t bgra, bool mask_only) {
  auto u16 = [](std::string& s, int v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
  std::string data;
  // A 40-byte bitmap info header; the height is doubled because an icon bitmap counts the colour
  // rows and the mask rows together.
  u32(data, 40);
  u32(data, size);
  u32(data, size * 2);
  u16(data, 1);
  u16(data, 32);
  // Compression, image size, both resolutions and both colour counts, all zero.
  for (int i = 0; i < 6; ++i) u32(data, 0);
  // mask_only clears the alpha byte, so the decoder has no alpha of its own and must use the mask.
  for (int i = 0; i < size * size; ++i) u32(data, mask_only ? (bgra & 0xFFFFFF) : bgra);
  // Mask rows are padded to 32 bits: 16 pixels take 4 bytes, 48 pixels take 8.
  const int mask_row = ((size + 31) / 32) * 4;
  for (int y = 0; y < size; ++y) {
    for (int b = 0; b < mask_row; ++b) {
      unsigned char bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        // A set bit marks a transparent pixel, most significant bit first; only x below half the
        // width is set.
        if (x < size / 2) bits |= static_cast<unsigned char>(0x80 >> bit);
      }
      data += static_cast<char>(bits);
    }
  }
  return data;
}

TEST(IconFile, PicksTheFittingEntryAndAppliesTheMask) {
  // The 16 entry carries its own alpha; the 48 entry has alpha zero, so its mask decides
  // transparency.
  const std::string ico = MakeIco({{16, Bitmap(16, 0xFF0000FF, false)}, {48, Bitmap(48, 0x00FF00, true)}});
  const auto large = kit::DecodeIcon(ico, 48);
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->width, 48);
  // Pixel 0 lies in the masked left half; pixel 47 lies in the right half and keeps its green with
  // full alpha.
  EXPECT_EQ(large->pixels[0], 0u) << "masked half is transparent";
  EXPECT_EQ(large->pixels[47], 0xFF00FF00u);

  const auto small = kit::DecodeIcon(ico, 32);  // the 48 entry, resized down
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 32);
  // Pixel 31 is at the right edge of the 32-wide image, which comes from the unmasked half of the
  // 48 entry.
  EXPECT_EQ(small->pixels[31] >> 24, 0xFFu);

  const auto tiny = kit::DecodeIcon(ico, 16);  // own alpha: the mask is not applied
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->pixels[0], 0xFF0000FFu);

  // Every input here must be rejected; the 60-byte cut ends inside the first image's header, since
  // the two directory entries stop at byte 38.
  for (const std::string& damaged : {std::string(), ico.substr(0, 10), ico.substr(0, 60), std::string("\0\0\2\0\1\0", 6)}) {
    EXPECT_FALSE(kit::DecodeIcon(damaged, 32).has_value());
  }
  EXPECT_FALSE(kit::LoadIconFile("/nonexistent/icon.ico", 32).has_value());
}

TEST(IconFile, GivesEveryImageAtItsOwnSizeAndTheNearestLargerOneForASide) {
  const std::string ico = MakeIco({{16, Bitmap(16, 0xFF0000FF, false)},
                                   {48, Bitmap(48, 0xFF00FF00, false)},
                                   {24, "damaged"},
                                   {32, Bitmap(32, 0xFFFF0000, false)}});
  const std::vector<kit::IconImage> images = kit::DecodeIconImages(ico);
  std::vector<int> widths;
  for (const kit::IconImage& image : images) widths.push_back(image.width);
  // The damaged entry's data is too short for a bitmap header, so it is skipped while the entries
  // around it keep their order.
  EXPECT_EQ(widths, (std::vector<int>{16, 48, 32})) << "each at its own size; the damaged entry left out";

  const struct {
    int side;
    int drawn_from;
  } cases[] = {{8, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {48, 48}, {64, 48}, {256, 48}};
  for (const auto& c : cases) {
    const kit::IconImage* chosen = kit::NearestLargerImage(images, c.side);
    ASSERT_NE(chosen, nullptr) << c.side;
    EXPECT_EQ(chosen->width, c.drawn_from) << "a " << c.side << "-pixel icon";
  }
  // An empty list has nothing to choose from, so the result is null.
  EXPECT_EQ(kit::NearestLargerImage({}, 32), nullptr);
  EXPECT_TRUE(kit::DecodeIconImages(ico.substr(0, 10)).empty());
  EXPECT_TRUE(kit::LoadIconImages("/nonexistent/icon.ico").empty());
}

}  // namespace
