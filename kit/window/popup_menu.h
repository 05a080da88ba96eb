#pragma once

#include <string>
#include <vector>

#include "kit/window/window_messages.h"

namespace kit {

struct MenuItem {
  std::string text;
  uint32_t command = 0;
};

// Shows a popup menu of `items` at the pointer and waits in a modal loop
// until an item is chosen or the user clicks elsewhere or presses Escape.
// The menu has the keyboard: the arrow keys move between the items and
// Return chooses the one they reached. The chosen item's
// command reaches `owner` as kCommandMessage (wparam = command), posted.
// False when there is no display, no item, or the menu cannot be shown.
bool TrackPopupMenu(const std::vector<MenuItem>& items, WindowHandle owner);

}  // namespace kit
