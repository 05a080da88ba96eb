/*
 * Forwards directly to the kit, which decides whether a box appears.
 */
#include "app/program_message_box.h"

#include "kit/window/message_box.h"

namespace app {

void ShowProgramMessageBox(const std::string& text, const std::string& caption) {
  kit::MessageBox(nullptr, text, caption, kit::kMbOk);
}

}  // namespace app
