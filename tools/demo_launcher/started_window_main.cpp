// The demo game's window: the demo launcher starts it when there is a
// display, so that the player sees the game start. Usage:
// orbweld-demo-game-window [game folder]. Without a display it shows nothing
// and exits 0; 1 when the window cannot be made.
#include <filesystem>
#include <string>

#include "kit/paint_manager.h"
#include "kit/window/x11_display.h"
#include "tools/demo_launcher/started_window.h"

int main(int argc, char** argv) {
  if (kit::IsHeadless()) return 0;
  std::error_code error;
  demo_launcher::StartedWindow window(argc > 1 ? argv[1] : std::filesystem::current_path(error).string());
  if (!window.Open()) return 1;
  return kit::CPaintManagerUI::MessageLoop();
}
