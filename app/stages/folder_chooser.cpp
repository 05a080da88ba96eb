/*
 * Picks a folder either through an external desktop chooser program or through the program's own
 * path dialog, and MakeDefaultFolderChooser decides which from the environment and from what is on
 * the search path. The desktop variant starts the program and watches its output descriptor while
 * a modal loop keeps the UI thread handling messages. Once the program has ended, it reads the
 * chosen folder from what the program printed and from its exit status.
 */
#include "app/stages/folder_chooser.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ui/path_dialog.h"
#include "framework/log/logger.h"
#include "kit/window/window_wnd.h"
#include "platform/chooser_process.h"
#include "platform/process_ids.h"

namespace app {

namespace {

const framework::Logger g_chooser_log("StageBaseLog");

// The desktop's chooser, a program of its own: it prints the chosen folder
// and exits with 0, or exits with another status when cancelled.
class DesktopFolderChooser : public FolderChooser {
 public:
  explicit DesktopFolderChooser(std::string program) : program_(std::move(program)) {}

  std::optional<std::string> Choose(platform::WindowHandle, const std::string& title,
                                    const std::string& start_folder) override {
    platform::ChooserProcess process;
    // A chooser that cannot be started counts as cancelled, so the caller gets no folder rather
    // than an error.
    if (!process.Start(Arguments(title, start_folder))) {
      g_chooser_log.LogE("[FolderChooser]%s could not be started", program_);
      return std::nullopt;
    }
    bool ended = false;
    const int thread = platform::CurrentThreadId();
    // Called when the output descriptor is ready. A read that does not yet finish keeps the loop
    // running, and the ended flag lets only one wake-up message be posted.
    const int watch = platform::AddWaitDescriptor(process.OutputDescriptor(), [&] {
      if (ended || !process.ReadAvailable()) return;
      ended = true;
      // The loop checks for the end only after a message: give it one.
      platform::PostThreadMessage(thread, platform::kNullMessage, 0, 0);
    });
    // The UI thread keeps handling its messages while the chooser is open.
    kit::RunModalLoop([&] { return ended; });
    // The watch must go before this call returns, because its callback captures locals of this
    // call by reference.
    platform::RemoveWaitDescriptor(watch);
    std::string output;
    const int status = process.Finish(output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // Trailing line ends are trimmed first. An output that is not an absolute path, an empty one
    // included, is refused just like a non-zero exit status.
    if (status != 0 || output.empty() || output[0] != '/') return std::nullopt;
    return output;
  }

 private:
  std::vector<std::string> Arguments(const std::string& title, const std::string& start_folder) const {
    if (program_ == "kdialog") {
      // kdialog is always given a start folder, the root when none is set.
      return {"kdialog", "--title", title, "--getexistingdirectory", start_folder.empty() ? "/" : start_folder};
    }
    std::vector<std::string> args{"zenity", "--file-selection", "--directory", "--title", title};
    // The trailing slash points zenity inside the start folder; without a start folder the option
    // is left out.
    if (!start_folder.empty()) args.push_back("--filename=" + start_folder + "/");
    return args;
  }

  std::string program_;
};

class KitFolderChooser : public FolderChooser {
 public:
  std::optional<std::string> Choose(platform::WindowHandle owner, const std::string& title,
                                    const std::string& start_folder) override {
    return ShowPathDialog(owner, title, start_folder);
  }
};

}  // namespace

std::unique_ptr<FolderChooser> MakeDefaultFolderChooser() {
  const char* setting = std::getenv("ORBWELD_FOLDER_CHOOSER");
  // Only the exact value "kit" forces the program's own dialog. Any other value, or none, tries
  // the desktop programs first, zenity before kdialog, and falls back to the own dialog when
  // neither is found.
  const bool own_dialog = setting != nullptr && std::strcmp(setting, "kit") == 0;
  if (!own_dialog) {
    for (const char* program : {"zenity", "kdialog"}) {
      if (platform::FindOnPath(program)) return std::make_unique<DesktopFolderChooser>(program);
    }
  }
  return std::make_unique<KitFolderChooser>();
}

}  // namespace app
