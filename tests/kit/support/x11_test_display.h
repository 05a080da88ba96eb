#pragma once

#include <string>

namespace kit {
class X11Display;
}

namespace kit_test {

// The X11 tests run only on the virtual display that
// tests/kit/run_under_xvfb.sh starts; anywhere else they are skipped, and
// skip_reason says why (ctest recognises the skip by its first words).
struct X11TestDisplay {
  kit::X11Display* display = nullptr;
  std::string skip_reason;
};

// Turns the kit's headless mode off and opens the display.
X11TestDisplay OpenX11TestDisplay();

}  // namespace kit_test
