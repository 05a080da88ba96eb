/*
 * Makes windows of one class whose procedure looks up a `Handler` kept as window user data, so
 * each test window runs its own `std::function`. `TestWindows` owns the handlers and the windows.
 * On destruction it clears each live window's user data before destroying it, then empties the
 * thread's queue.
 */
#include "platform/support/message_test_window.h"

namespace test_support {
namespace {

constexpr std::string_view kClassName = "test-handler-window";

platform::LResult HandlerProcedure(platform::WindowHandle window, platform::MessageId message, platform::WParam wparam,
                                   platform::LParam lparam) {
  // With no user data or an empty handler, the message goes to the default procedure.
  auto* handler = reinterpret_cast<Handler*>(platform::GetWindowUserData(window));
  if (handler != nullptr && *handler) return (*handler)(window, message, wparam, lparam);
  return platform::DefaultWindowProcedure(window, message, wparam, lparam);
}

}  // namespace

TestWindows::TestWindows() {
  // The result is ignored, since a later `TestWindows` finds the class already registered.
  platform::RegisterWindowClass(kClassName, HandlerProcedure);  // already there after the first test
}

TestWindows::~TestWindows() {
  for (auto window : windows_) {
    if (platform::IsWindow(window)) {
      // Cleared first, so messages sent while the window is being destroyed reach the default
      // procedure instead of a handler.
      platform::SetWindowUserData(window, 0);
      platform::DestroyWindow(window);
    }
  }
  DrainQueue();
}

platform::WindowHandle TestWindows::Make(Handler handler) {
  auto window = platform::CreateWindow(kClassName, "");
  // Held by `unique_ptr`, so the address stored in the window stays valid when `handlers_` grows.
  handlers_.push_back(std::make_unique<Handler>(std::move(handler)));
  platform::SetWindowUserData(window, reinterpret_cast<platform::LParam>(handlers_.back().get()));
  windows_.push_back(window);
  return window;
}

int TestWindows::Pump() {
  int count = 0;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    ++count;
    // The quit message is counted but not dispatched; anything queued after it stays queued.
    if (message.message == platform::kQuitMessage) break;
    platform::DispatchMessage(message);
  }
  return count;
}

void DrainQueue() {
  platform::Message message;
  // The empty body only removes messages; none is dispatched.
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
  }
}

}  // namespace test_support
