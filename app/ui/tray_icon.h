#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/window/orrin_wnd_msg_processor.h"
#include "kit/window/tray_icon.h"

namespace app {

// What the tray icon asks of the window it belongs to.
class ITrayIconOwner {
 public:
  virtual void ShowAndActivate() = 0;
  // The tray menu at the pointer.
  virtual void ShowTrayMenu() = 0;

 protected:
  ~ITrayIconOwner() = default;
};

// Where tray icons go: the notification area of the desktop, or a test's fake.
class ITrayHost {
 public:
  virtual bool Add(const kit::TrayIconData& data) = 0;
  virtual bool Remove(kit::WindowHandle window, uintptr_t id) = 0;
  // The notification area of the desktop.
  static ITrayHost& Desktop();

 protected:
  ~ITrayHost() = default;
};

// The downloader's icon in the notification area while the main window is
// shown: a double click brings the window back, a right click opens the
// tray menu, and the icon comes back when a tray manager starts again.
class CMyTrayIcon : public framework::OrrinWndMsgProcessor {
 public:
  static constexpr kit::MessageId kTrayNotifyMessage = 0x46F;
  static constexpr size_t kMaxTipLength = 126;  // UTF-16 units

  explicit CMyTrayIcon(ITrayIconOwner* owner, ITrayHost& host = ITrayHost::Desktop());
  virtual ~CMyTrayIcon();

  // The message a new tray manager announces itself with (registered by the main window).
  void SetTaskbarCreatedMessage(kit::MessageId message) { taskbar_created_msg_ = message; }
  // Adds the icon (its images at each size "icon.ico" holds, so that the tray
  // draws from the one nearest its own size) with the main window's caption as its tip.
  void Create(const std::vector<kit::IconImage>& images, const std::string& caption);
  bool AddIcon();
  bool RemoveIcon();
  // Removes the icon, then the hidden window; true when no hidden window remains.
  bool OnDestroy();
  platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message, platform::WParam wparam,
                                 platform::LParam lparam) override;

  const std::string& tip() const { return tip_; }
  bool icon_removed() const { return icon_removed_; }

 private:
  ITrayIconOwner* owner_;
  ITrayHost& host_;
  kit::TrayIconData data_;
  kit::MessageId taskbar_created_msg_ = 0;
  std::string tip_;
  bool icon_removed_ = true;
};

// `text` cut to at most `max_units` UTF-16 units, never inside a character.
std::string CutToUtf16Units(const std::string& text, size_t max_units);

}  // namespace app
