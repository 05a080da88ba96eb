/*
 * Show and Restore both leave the window visible and no longer minimised.
 */
#include "kit/window/headless_window.h"

namespace kit {

void HeadlessWindow::Show(bool) {
  visible_ = true;
  minimized_ = false;
}

void HeadlessWindow::Restore() {
  visible_ = true;
  minimized_ = false;
}

}  // namespace kit
