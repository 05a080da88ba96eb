/*
 * Tests OrrinWndMsgProcessor through Receiver, which logs each message and exposes the protected
 * fields. Initialize either registers a class of its own name or makes a static window titled with
 * that name; posts from other threads and timers reach OnRecvWndMsg, and handled messages still
 * get default processing. After Uninitialize, or when the object dies with its window alive,
 * nothing more reaches the object and the class is unregistered.
 */
#include "framework/window/orrin_wnd_msg_processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "platform/message_queue.h"

using namespace framework;

namespace {

using platform::LParam;
using platform::LResult;
using platform::MessageId;
using platform::WindowHandle;
using platform::WParam;

constexpr MessageId kEngineEvent = platform::kUserMessage + 7;

// Defaulted equality lets whole logs be compared with EXPECT_EQ.
struct Received {
  MessageId message;
  WParam wparam;
  bool operator==(const Received&) const = default;
};

// Leaves its window alone in its destructor, as an owner that forgets
// Uninitialize would.
class Receiver : public OrrinWndMsgProcessor {
 public:
  // The log is held by reference, so it must outlive the receiver, as each test declares it first.
  explicit Receiver(std::vector<Received>& log) : log_(log) {}

  LResult OnRecvWndMsg(WindowHandle, MessageId message, WParam wparam, LParam) override {
    log_.push_back({message, wparam});
    return 5;  // not used by anyone
  }

  using OrrinWndMsgProcessor::m_class_name;
  using OrrinWndMsgProcessor::m_class_registered;
  using OrrinWndMsgProcessor::m_wnd;

 private:
  std::vector<Received>& log_;
};

void PumpUntilQuit() {
  platform::Message message;
  while (platform::GetMessage(message) != 0) platform::DispatchMessage(message);
}

void PumpWaiting() {
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) platform::DispatchMessage(message);
}

// Briefly registers the name when it was free, then unregisters it, so the check itself leaves no
// class behind.
bool ClassExists(const std::string& name) {
  // A name in use cannot be registered again.
  if (platform::RegisterWindowClass(name, platform::DefaultWindowProcedure)) {
    platform::UnregisterWindowClass(name);
    return false;
  }
  return true;
}

TEST(OrrinWndMsgProcessor, ObjectsMadeTogetherGetDistinctClassNames) {
  std::vector<Received> log;
  Receiver a(log), b(log);
  // A decimal number, then an underscore and a number that may be negative.
  const std::regex form("_ORRIN_WND_CLASS_[0-9]+_-?[0-9]+");
  EXPECT_TRUE(std::regex_match(a.m_class_name, form)) << a.m_class_name;
  EXPECT_NE(a.m_class_name, b.m_class_name);
  EXPECT_EQ(a.m_wnd, nullptr);
  EXPECT_FALSE(ClassExists(a.m_class_name));  // nothing registered before Initialize
}

TEST(OrrinWndMsgProcessor, BothWaysDeliverPostsFromOtherThreadsAndTimers) {
  for (bool use_static : {false, true}) {
    SCOPED_TRACE(use_static ? "static" : "own class");
    std::vector<Received> log;
    Receiver receiver(log);
    ASSERT_TRUE(receiver.Initialize(use_static));
    EXPECT_EQ(receiver.m_class_registered, !use_static);
    EXPECT_EQ(ClassExists(receiver.m_class_name), !use_static);
    if (use_static) {
      EXPECT_EQ(platform::WindowTitle(receiver.m_wnd), receiver.m_class_name);
      EXPECT_EQ(receiver.CreateStaticWnd(), receiver.m_wnd);  // the living window is reused
    }

    WindowHandle window = receiver.m_wnd;
    std::thread engine([window] {
      platform::PostMessage(window, kEngineEvent, 1, 0);
      platform::PostMessage(window, kEngineEvent, 2, 0);
    });
    // Joining first puts both posts in the queue before the timer starts, which the expected order
    // depends on.
    engine.join();
    ASSERT_TRUE(platform::SetTimer(window, 3, 10));
    std::vector<Received> expected{{kEngineEvent, 1}, {kEngineEvent, 2}, {platform::kTimerMessage, 3}};
    // Blocks in GetMessage until three entries arrive; the test hangs if one never does.
    while (log.size() < expected.size()) {
      platform::Message message;
      platform::GetMessage(message);
      platform::DispatchMessage(message);
    }
    // Stopped so no further timer entries arrive before Uninitialize.
    platform::KillTimer(window, 3);
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(receiver.Uninitialize());
  }
}

TEST(OrrinWndMsgProcessor, HandledMessagesStillGetTheDefaultProcessingAndResult) {
  std::vector<Received> log;
  Receiver receiver(log);
  ASSERT_TRUE(receiver.Initialize(false));
  // OnRecvWndMsg returns 5, yet the send yields 0: the default processing's result is what comes
  // back.
  EXPECT_EQ(platform::SendMessage(receiver.m_wnd, kEngineEvent, 0, 0), 0);
  // Close reaches the object and then destroys the window.
  EXPECT_EQ(platform::SendMessage(receiver.m_wnd, platform::kCloseMessage, 0, 0), 0);
  EXPECT_FALSE(platform::IsWindow(receiver.m_wnd));
  // The object saw both messages, in the order sent, before the window went.
  EXPECT_EQ(log.front(), (Received{kEngineEvent, 0}));
  EXPECT_EQ(log[1], (Received{platform::kCloseMessage, 0}));
}

TEST(OrrinWndMsgProcessor, AfterUninitializeNothingReachesTheObjectAndTheClassGoesWithIt) {
  std::vector<Received> log;
  std::string class_name;
  {
    Receiver receiver(log);
    ASSERT_TRUE(receiver.Initialize(false));
    class_name = receiver.m_class_name;
    WindowHandle window = receiver.m_wnd;
    platform::PostMessage(window, kEngineEvent, 1, 0);  // still queued at Uninitialize
    ASSERT_TRUE(receiver.Uninitialize());
    EXPECT_EQ(receiver.m_wnd, nullptr);
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_FALSE(receiver.Uninitialize());  // nothing left to destroy
    // The class outlives Uninitialize and is removed only when the object is destroyed, as checked
    // below.
    EXPECT_TRUE(ClassExists(class_name));
    // Dispatches the message still queued for the destroyed window; the log must stay empty.
    PumpWaiting();
  }
  // Neither the queued message nor the destroy notifications.
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(ClassExists(class_name));
}

TEST(OrrinWndMsgProcessor, DestroyingTheObjectWithItsWindowLivingNeverCallsIntoIt) {
  std::vector<Received> log;
  WindowHandle window = nullptr;
  std::string class_name;
  {
    Receiver receiver(log);
    ASSERT_TRUE(receiver.Initialize(false));
    window = receiver.m_wnd;
    class_name = receiver.m_class_name;
    platform::PostMessage(window, kEngineEvent, 1, 0);
    // No Uninitialize: the base destructor destroys the window after the
    // derived part is gone; a destroy notification reaching OnRecvWndMsg
    // would call a pure virtual function there.
  }
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_FALSE(ClassExists(class_name));
  // The quit message ends the pump once whatever was queued before it has been dispatched.
  platform::PostQuitMessage(0);
  PumpUntilQuit();  // the queued message went with the window
  EXPECT_TRUE(log.empty());
}

}  // namespace
