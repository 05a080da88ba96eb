/*
 * A window for tests that loads a named skin into its paint manager on creation. It records
 * lifecycle, timer, command and move messages as strings in events, and each notification from the
 * manager in notifications. Messages it does not finish go first to the manager, then to the base
 * window. PumpUntil runs the message loop until a condition holds or a time limit passes.
 */
#include "kit/support/test_window.h"

#include "kit/support/test_skin.h"
#include "kit/window/window_messages.h"
#include "platform/clock.h"
#include "platform/message_queue.h"

namespace kit_test {

void TestWindow::Notify(kit::Notification& n) {
  // Formats "type:name", with an empty name when the notification has no sender.
  notifications.push_back(n.type + ":" + (n.sender != nullptr ? n.sender->GetName() : std::string()));
}

kit::LResult TestWindow::HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) {
  switch (message) {
    case platform::kCreateMessage:
      // The manager is given the window handle before the skin is loaded into it.
      manager_.Init(GetHWND());
      manager_.SetResources(&TestSkin());
      // A failed load is reported by returning -1 from the create message.
      if (!manager_.LoadSkin(skin_)) return -1;
      // The optional prepare callback runs after the load and before this window is registered as
      // a notifier.
      if (prepare_) prepare_(manager_);
      manager_.AddNotifier(this);
      return 0;
    case platform::kCloseMessage:
      events.push_back("close");
      // With refuse_close set, returning 0 skips the later handling; otherwise the close message
      // goes on to the manager and the base window.
      if (refuse_close) return 0;
      break;
    case platform::kDestroyMessage:
      events.push_back("destroy");
      return 0;
    case platform::kTimerMessage:
      events.push_back("timer:" + std::to_string(wparam));
      return 0;
    case kit::kCommandMessage:
      events.push_back("command:" + std::to_string(wparam));
      return 0;
    case kit::kWindowPosChangingMessage: {
      // For this message lparam carries a pointer to the WindowPos.
      const auto* pos = reinterpret_cast<const kit::WindowPos*>(lparam);
      events.push_back("pos:" + std::to_string(pos->x) + "," + std::to_string(pos->y));
      return 0;
    }
    case kit::kNcHitTestMessage: {
      // The caption test the program's windows use: inside the skin's
      // caption band, over no control or a plain container.
      const kit::Rect window = GetWindowRect();
      // lparam holds screen coordinates; subtracting the window's top-left corner gives the point
      // the caption rect is compared with.
      const kit::Point client{kit::PointX(lparam) - window.left, kit::PointY(lparam) - window.top};
      if (!manager_.GetCaptionRect().Contains(client)) return kit::kHitClient;
      kit::CControlUI* control = manager_.FindControl(client);
      // A point over no control counts as caption.
      if (control == nullptr) return kit::kHitCaption;
      const std::string_view kind = control->GetClass();
      // Plain layout containers count as caption; any other control counts as client, so it
      // receives the mouse.
      return kind == "ContainerUI" || kind == "VerticalLayoutUI" || kind == "HorizontalLayoutUI" ? kit::kHitCaption
                                                                                                 : kit::kHitClient;
    }
    default:
      break;
  }
  kit::LResult result = 0;
  // The manager may handle the message and set result; only otherwise does the base window see it.
  if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
  return CWindowWnd::HandleMessage(message, wparam, lparam);
}

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  // The deadline is in milliseconds on the tick clock.
  const uint64_t end = platform::TickCount64() + timeout_ms;
  // A timer keeps the wait from sleeping past the deadline.
  const platform::WindowHandle ticker = platform::CreateWindow(platform::kStaticClassName, "pump");
  // The 20 ms timer makes messages arrive, so GetMessage returns often enough for the deadline to
  // be checked.
  platform::SetTimer(ticker, 1, 20);
  platform::Message message;
  // Checked before any wait, so a condition that already holds returns at once.
  bool result = done();
  while (!result && platform::TickCount64() < end) {
    // A zero from GetMessage ends the wait early.
    if (platform::GetMessage(message) == 0) break;
    platform::DispatchMessage(message);
    result = done();
  }
  platform::DestroyWindow(ticker);
  return result;
}

}  // namespace kit_test
