#pragma once

#include <optional>
#include <string>

#include "platform/message_queue.h"

namespace app {

// The program's own folder dialog: a title, a path field holding
// `start_folder`, OK and Cancel (in the player's language: TXT_OK and
// TXT_CANCEL of the language table). Waits in a modal loop of its own; the path
// field's text on OK (when not empty), nothing on Cancel or close. Without a
// display it cannot be shown: it logs so and gives nothing.
std::optional<std::string> ShowPathDialog(platform::WindowHandle owner, const std::string& title,
                                          const std::string& start_folder);

}  // namespace app
