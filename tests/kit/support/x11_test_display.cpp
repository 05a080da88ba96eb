/*
 * Decides whether the X11 tests may run: without the ORBWELD_KIT_XVFB variable it returns only a
 * skip reason; otherwise it leaves headless mode and tries to open the display.
 */
#include "kit/support/x11_test_display.h"

#include <cstdlib>

#include "kit/window/x11_display.h"

namespace kit_test {

X11TestDisplay OpenX11TestDisplay() {
  X11TestDisplay opened;
  if (std::getenv("ORBWELD_KIT_XVFB") == nullptr) {
    opened.skip_reason =
        "X11 tests skipped: they run only on the virtual display of tests/kit/run_under_xvfb.sh "
        "(ctest's KitX11.UnderXvfb)";
    return opened;
  }
  kit::SetHeadless(false);
  opened.display = kit::X11Display::Get();
  if (opened.display == nullptr) opened.skip_reason = "X11 tests skipped: no X display could be opened";
  return opened;
}

}  // namespace kit_test
