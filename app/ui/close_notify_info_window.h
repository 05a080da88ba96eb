#pragma once

namespace app {

class WrenlyManager;

// The dialog that would ask whether to close during an installation; this
// program never shows it.
class CloseNotifyInfoWindow {
 public:
  explicit CloseNotifyInfoWindow(WrenlyManager* owner) : owner_(owner) {}

 private:
  [[maybe_unused]] WrenlyManager* owner_;
};

}  // namespace app
