#pragma once

#include <string>

namespace app {

// A message box without owner window and with one OK button. It never blocks
// a silent run or a run without a display (the kit is headless then): the
// text goes to the debug output and the call returns at once.
void ShowProgramMessageBox(const std::string& text, const std::string& caption);

}  // namespace app
