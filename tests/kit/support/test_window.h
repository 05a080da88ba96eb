#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"

namespace kit_test {

// A kit window built from a skin of the test skin folder, recording what
// reaches it: notifications as "type:sender", and the messages the tests
// look for.
class TestWindow : public kit::CWindowWnd, public kit::INotifyUI {
 public:
  explicit TestWindow(std::string skin, std::function<void(kit::CPaintManagerUI&)> prepare = {})
      : skin_(std::move(skin)), prepare_(std::move(prepare)) {}

  kit::CPaintManagerUI& manager() { return manager_; }
  std::vector<std::string> notifications;
  std::vector<std::string> events;  // "close", "destroy", "final", "timer:<id>", "command:<id>", "pos:<x>,<y>"
  bool refuse_close = false;

  void Notify(kit::Notification& n) override;

 protected:
  std::string_view GetWindowClassName() const override { return "KitTestWindow"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override;
  void OnFinalMessage(kit::WindowHandle) override { events.push_back("final"); }

 private:
  std::string skin_;
  std::function<void(kit::CPaintManagerUI&)> prepare_;
  kit::CPaintManagerUI manager_;
};

// Handles messages until `done` holds or `timeout_ms` passes; false on time-out.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms);

}  // namespace kit_test
