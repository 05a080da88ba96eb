/*
 * Keeps the program's notification-area icon in step with a hidden message window. Create fills
 * the icon data (images, a tip cut to the tray's length, this window, and this object's address as
 * the id) and adds it. AddIcon and RemoveIcon use icon_removed_ to track whether the icon is
 * present, so neither acts twice. Tray callbacks turn a double click into showing the owner and a
 * right click into its menu. The announced taskbar-created message adds the icon again. Icons go
 * through an ITrayHost, the desktop's by default.
 */
#include "app/ui/tray_icon.h"

#include "framework/log/logger.h"
#include "kit/window/window_messages.h"

namespace app {
namespace {

framework::Logger g_tray_log("CTrayIcon");

class DesktopTrayHost : public ITrayHost {
 public:
  bool Add(const kit::TrayIconData& data) override { return kit::AddTrayIcon(data); }
  bool Remove(kit::WindowHandle window, uintptr_t id) override { return kit::RemoveTrayIcon(window, id); }
};

constexpr kit::MessageId kTimerMessage = 0x0113;

}  // namespace

ITrayHost& ITrayHost::Desktop() {
  static DesktopTrayHost host;
  return host;
}

std::string CutToUtf16Units(const std::string& text, size_t max_units) {
  size_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: below 0x80 one byte, from 0xC0 two, from 0xE0 three, from
    // 0xF0 four. Only four-byte characters cost two units, so "a" followed by an emoji with a
    // limit of 2 keeps just "a".
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t needed = length == 4 ? 2 : 1;  // characters beyond the BMP take a surrogate pair
    // Also stops before a sequence that the end of the text cuts short.
    if (units + needed > max_units || i + length > text.size()) break;
    units += needed;
    i += length;
  }
  return text.substr(0, i);
}

CMyTrayIcon::CMyTrayIcon(ITrayIconOwner* owner, ITrayHost& host) : owner_(owner), host_(host) {}

CMyTrayIcon::~CMyTrayIcon() {
  // Only a window that still exists needs tearing down; OnDestroy also removes the icon.
  if (m_wnd != nullptr) OnDestroy();
}

void CMyTrayIcon::Create(const std::vector<kit::IconImage>& images, const std::string& caption) {
  tip_ = CutToUtf16Units(caption, kMaxTipLength);
  data_.images = images;
  data_.tip = tip_;
  data_.window = m_wnd;
  // The object's address serves as the icon id, and RemoveIcon later passes the same window and id
  // back.
  data_.id = reinterpret_cast<uintptr_t>(this);
  data_.callback_message = kTrayNotifyMessage;
  AddIcon();
}

bool CMyTrayIcon::AddIcon() {
  // Removing first turns AddIcon into a re-add. A failed removal does not stop the add.
  if (!icon_removed_) RemoveIcon();
  if (!host_.Add(data_)) return false;
  icon_removed_ = false;
  return true;
}

bool CMyTrayIcon::RemoveIcon() {
  // Removing twice is harmless: the second call reports success without asking the host.
  if (icon_removed_) return true;
  if (!host_.Remove(data_.window, data_.id)) return false;
  icon_removed_ = true;
  return true;
}

bool CMyTrayIcon::OnDestroy() {
  RemoveIcon();
  if (m_wnd != nullptr) {
    g_tray_log.LogT("[CTrayIcon::OnDestroy()][destory window]");
    Uninitialize();
  }
  // Reports whether the hidden window is really gone after Uninitialize.
  return m_wnd == nullptr;
}

platform::LResult CMyTrayIcon::OnRecvWndMsg(platform::WindowHandle, platform::MessageId message, platform::WParam,
                                            platform::LParam lparam) {
  if (message == kTrayNotifyMessage) {
    // Without an owner, tray clicks are ignored.
    if (owner_ == nullptr) return 0;
    // For the tray callback, lparam carries the mouse message that happened on the icon.
    if (static_cast<kit::MessageId>(lparam) == kit::kLButtonDblClkMessage) {
      owner_->ShowAndActivate();
    } else if (static_cast<kit::MessageId>(lparam) == kit::kRButtonUpMessage) {
      // A hidden window has no foreground to take here: the menu grabs the pointer itself.
      owner_->ShowTrayMenu();
    }
  } else if (message != kTimerMessage && taskbar_created_msg_ != 0 && message == taskbar_created_msg_) {
    // The taskbar-created message is only known at run time, so it is compared as a value. 0 means
    // it was never set and must match nothing.
    AddIcon();
  }
  return 0;
}

}  // namespace app
