#pragma once

#include <string>
#include <string_view>

#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"

namespace demo_launcher {

// The demo game's only window: a small box in the screen's top-right corner
// saying that the game has started and in which folder. A click anywhere in
// it, its close button or the end of its few seconds close it; the thread's
// message loop then ends.
class StartedWindow : public kit::CWindowWnd {
 public:
  static constexpr uint32_t kShownMilliseconds = 3000;

  explicit StartedWindow(std::string folder) : folder_(std::move(folder)) {}

  // Creates the window centred on the screen and shows it. False when it
  // cannot be created.
  bool Open();

 protected:
  std::string_view GetWindowClassName() const override { return "OrbweldDemoGameStarted"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override;

 private:
  void PlaceInTopRightCorner();
  std::unique_ptr<kit::CControlUI> BuildFace() const;

  std::string folder_;
  kit::CPaintManagerUI manager_;
};

}  // namespace demo_launcher
