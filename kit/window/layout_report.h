#pragma once

#include <string>

#include "kit/graphics/geometry.h"
#include "kit/window/window_messages.h"

namespace kit {

class CPaintManagerUI;

// For tests that drive the program from outside (xdotool under a virtual
// display) and must know where its controls are: when the environment
// variable ORBWELD_KIT_LAYOUT_FILE names a file, every frame a window paints
// rewrites that file (whole, by renaming a finished copy over it) with the
// laid-out controls of every live window that has painted. Without the
// variable nothing is recorded and nothing is written.
//
// One line per entry, fields separated by tabs; in texts a tab, line feed,
// carriage return and backslash are written \t, \n, \r and \\:
//   window  <caption> <left> <top> <right> <bottom>      (screen, device pixels)
//   control <name> <class> <left> <top> <right> <bottom> (client, device pixels)
//           <shown> <enabled> <selected> <text>
// A window's named controls follow its own line, in tree order; <shown> is 1
// when the control and every container above it are visible, <selected> is 1
// for a selected option. Windows are listed in the order they first painted.
constexpr const char* kLayoutFileVariable = "ORBWELD_KIT_LAYOUT_FILE";

// Records the frame `manager` just painted for `window`.
void ReportLayout(WindowHandle window, const CPaintManagerUI& manager);
// Drops a window that is being destroyed from the record.
void ForgetLayout(WindowHandle window);

// The record's text for one window (exposed for its test).
std::string DescribeLayout(const std::string& caption, const Rect& screen_rect, const CPaintManagerUI& manager);

}  // namespace kit
