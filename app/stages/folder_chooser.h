#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/message_queue.h"

namespace app {

// A dialog in which the user picks a folder. Choose waits for the answer
// while the UI thread goes on handling its messages.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // The chosen folder; nothing when the user cancelled or no chooser could
  // be shown.
  virtual std::optional<std::string> Choose(platform::WindowHandle owner, const std::string& title,
                                            const std::string& start_folder) = 0;
};

// The desktop's own folder chooser (zenity or kdialog) when one is installed,
// else the program's own dialog with a path field. ORBWELD_FOLDER_CHOOSER=kit
// in the environment always takes the program's own.
std::unique_ptr<FolderChooser> MakeDefaultFolderChooser();

}  // namespace app
