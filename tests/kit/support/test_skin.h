#pragma once

#include <string>

#include "kit/paint_manager.h"
#include "kit/resources/resources.h"

namespace kit_test {

// The kit's test skin folder (tests/kit/skin) as a resource location, with
// its English texts loaded into the process-wide language table.
const kit::Resources& TestSkin();
std::string TestSkinFolder();

// Puts the loaded "UITestWindow.xml" of the test skin in the fixed state that
// shows every kind of control (list rows, a shown status, a ticked option,
// vertically centred text).
void FillTestWindow(kit::CPaintManagerUI& manager);

}  // namespace kit_test
