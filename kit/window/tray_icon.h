#pragma once

#include <string>
#include <vector>

#include "kit/graphics/icon_file.h"
#include "kit/window/window_messages.h"

namespace kit {

// The registered message a window receives when a tray manager (the
// notification area) appears, for example after the desktop restarted.
constexpr const char* kTaskbarCreatedName = "TaskbarCreated";

struct TrayIconData {
  WindowHandle window = nullptr;  // receives callback_message
  uintptr_t id = 0;               // tells apart the icons of one window
  MessageId callback_message = 0; // wparam = id, lparam = kLButtonDblClkMessage or kRButtonUpMessage
  // The icon at each size it comes in: drawn from the nearest larger one at
  // whatever size the tray gives it, so that a large tray shows no blur of
  // a small image.
  std::vector<IconImage> images;
  std::string tip;
};

// Puts an icon into the notification area through the X11 system-tray
// protocol. False when there is no display or no tray manager (the icon is
// then not shown, and nothing else happens). Either way `data.window` is
// told, with the registered message kTaskbarCreatedName, whenever a tray
// manager appears later, so that it can add its icon again.
bool AddTrayIcon(const TrayIconData& data);
// Removes the icon; false when there is no such icon.
bool RemoveTrayIcon(WindowHandle window, uintptr_t id);

}  // namespace kit
