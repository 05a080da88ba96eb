/*
 * Tests the per-thread message queue: posted messages, windows made from registered classes,
 * timers, get-message hooks and wait descriptors, all drained through GetMessage and PeekMessage.
 * The tests fix the retrieval order: posted messages first, then a pending quit request, and a due
 * timer only when nothing is posted. They also show how destruction and thread exit invalidate
 * handles, and how hooks and descriptors behave inside nested loops. TestWindows makes windows for
 * a test, and RunLoop is the usual get-and-dispatch loop.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/process_ids.h"
#include "platform/support/message_test_window.h"

namespace platform {
namespace {

using test_support::TestWindows;

constexpr MessageId kPing = kUserMessage + 1;
constexpr MessageId kPong = kUserMessage + 2;

// One retrieved message cut down to the fields the tests compare; the defaulted == lets whole
// sequences be compared with EXPECT_EQ.
struct Seen {
  WindowHandle window;
  MessageId message;
  WParam wparam;
  bool operator==(const Seen&) const = default;
};

// Retrieves with GetMessage until a quit message; returns what came, quit included.
std::vector<Seen> RunLoop() {
  std::vector<Seen> seen;
  Message message;
  for (;;) {
    // GetMessage returns 0 for the quit message, so that message is recorded but not dispatched,
    // and the loop ends.
    int result = GetMessage(message);
    seen.push_back({message.window, message.message, message.wparam});
    if (result == 0) return seen;
    DispatchMessage(message);
  }
}

TEST(MessageOrder, PostedMessagesComeOutInOrderThenTheQuitRequest) {
  TestWindows windows;
  std::vector<WParam> handled;
  auto window = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    if (m == kPing) handled.push_back(wp);
    return DefaultWindowProcedure(w, m, wp, lp);
  });

  ASSERT_TRUE(PostMessage(window, kPing, 1, 0));
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), kPong, 2, 0));
  // The quit request is kept apart from the queue: GetMessage hands it out as kQuitMessage, with a
  // null window and 7 in wparam, only once nothing else is queued.
  PostQuitMessage(7);
  // Posted after the quit request, still handled before it.
  ASSERT_TRUE(PostMessage(window, kPing, 3, 0));

  auto seen = RunLoop();
  std::vector<Seen> expected{{window, kPing, 1}, {nullptr, kPong, 2}, {window, kPing, 3}, {nullptr, kQuitMessage, 7}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(handled, (std::vector<WParam>{1, 3}));
  // The request is used up.
  Message message;
  // Once GetMessage has returned the request it is gone, so even a keep peek finds nothing.
  EXPECT_FALSE(PeekMessage(message, PeekMode::kKeep));
}

TEST(MessageOrder, PostedQuitIsAnOrdinaryMessageAndCloseIsHandledBeforeTheLoopEnds) {
  TestWindows windows;
  auto window = windows.Make();  // default procedure: close destroys
  // A quit posted with PostThreadMessage is a queued message like any other, so it comes first and
  // ends RunLoop, leaving the ping for the next loop.
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), kQuitMessage, 3, 0));
  ASSERT_TRUE(PostMessage(window, kPing, 0, 0));
  auto seen = RunLoop();
  EXPECT_EQ(seen, (std::vector<Seen>{{nullptr, kQuitMessage, 3}}));

  // The pattern of a quitting program: close posted, then the quit request.
  ASSERT_TRUE(PostMessage(window, kCloseMessage, 1, 0));
  // The close is dispatched before the request, and the default procedure destroys the window, so
  // the window is gone when the loop ends.
  PostQuitMessage(0);
  seen = RunLoop();
  EXPECT_EQ(seen, (std::vector<Seen>{{window, kPing, 0}, {window, kCloseMessage, 1}, {nullptr, kQuitMessage, 0}}));
  EXPECT_FALSE(IsWindow(window));
}

TEST(MessageOrder, PeekThatKeepsLeavesTheMessageAndTheQuitRequest) {
  TestWindows windows;
  auto window = windows.Make();
  PostMessage(window, kPing, 5, 0);
  Message message;
  // kKeep returns the same message twice without removing it. A pending quit request is also
  // visible to a keep peek and is still there for GetMessage, which returns 0 with 4 in wparam.
  ASSERT_TRUE(PeekMessage(message, PeekMode::kKeep));
  ASSERT_TRUE(PeekMessage(message, PeekMode::kKeep));
  EXPECT_EQ(message.wparam, 5u);
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));

  PostQuitMessage(4);
  ASSERT_TRUE(PeekMessage(message, PeekMode::kKeep));
  EXPECT_EQ(message.message, kQuitMessage);
  EXPECT_EQ(GetMessage(message), 0);
  EXPECT_EQ(message.wparam, 4u);
}

TEST(CrossThread, PostsFromOtherThreadsArriveInOrderAndWakeTheWait) {
  TestWindows windows;
  std::vector<WParam> got;
  auto window = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    if (m == kPing) {
      got.push_back(wp);
      // Quitting only after the thousandth ping keeps RunLoop going until every post has been
      // handled.
      if (got.size() == 1000) PostQuitMessage(0);
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  });
  std::thread poster([window] {
    for (WParam i = 0; i < 1000; ++i) {
      // The short sleeps let the main thread block in GetMessage between batches, so a post from
      // another thread must also wake a waiting loop.
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      PostMessage(window, kPing, i, 0);
    }
  });
  RunLoop();
  poster.join();
  ASSERT_EQ(got.size(), 1000u);
  for (WParam i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
}

TEST(CrossThread, ThreadMessagesReachAWorkerOnlyWhileItHasAQueue) {
  // An id that no running thread has is refused with kErrorInvalidThreadId.
  EXPECT_FALSE(PostThreadMessage(0x7fffffff, kPing, 0, 0));
  EXPECT_EQ(LastMessageError(), kErrorInvalidThreadId);

  AutoResetEvent ready;
  std::vector<WParam> got;
  auto worker = Thread::Start([&] {
    Message message;
    // The posts below succeed only once the worker has a queue, which this peek makes before ready
    // is signalled.
    PeekMessage(message, PeekMode::kKeep);  // makes the queue
    ready.Set();
    while (GetMessage(message) != 0) got.push_back(message.wparam);
  });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(ready.Wait(5000));
  EXPECT_TRUE(PostThreadMessage(worker->Id(), kPing, 1, 0));
  EXPECT_TRUE(PostThreadMessage(worker->Id(), kPing, 2, 0));
  EXPECT_TRUE(PostThreadMessage(worker->Id(), kQuitMessage, 0, 0));
  ASSERT_TRUE(worker->WaitForExit(5000));
  EXPECT_EQ(got, (std::vector<WParam>{1, 2}));
  // Once the worker has ended, its queue is gone and posting to it fails.
  EXPECT_FALSE(PostThreadMessage(worker->Id(), kPing, 3, 0));
}

TEST(CrossThread, WindowsOfAnEndedThreadAreGoneAndForeignWindowsAreNotTouched) {
  WindowHandle foreign = nullptr;
  AutoResetEvent made, checked;
  auto owner = Thread::Start([&] {
    foreign = CreateWindow(kStaticClassName, "foreign");
    made.Set();
    checked.Wait(kWaitForever);
  });
  ASSERT_TRUE(made.Wait(5000));
  EXPECT_TRUE(IsWindow(foreign));
  EXPECT_EQ(WindowThreadId(foreign), owner->Id());
  // Another thread's window cannot be destroyed (kErrorAccessDenied), sent to, or given a timer;
  // posting to it is still allowed.
  EXPECT_FALSE(DestroyWindow(foreign));
  EXPECT_EQ(LastMessageError(), kErrorAccessDenied);
  EXPECT_EQ(SendMessage(foreign, kCloseMessage, 0, 0), 0);
  EXPECT_FALSE(SetTimer(foreign, 1, 10));
  EXPECT_TRUE(PostMessage(foreign, kPing, 0, 0));
  checked.Set();
  ASSERT_TRUE(owner->WaitForExit(5000));
  // When its thread exits the window is destroyed, so the handle turns invalid and posting fails.
  EXPECT_FALSE(IsWindow(foreign));
  EXPECT_FALSE(PostMessage(foreign, kPing, 0, 0));
}

TEST(Destroy, SendsBothNotificationsWhileValidThenDropsQueuedMessagesAndTimers) {
  TestWindows windows;
  std::vector<std::tuple<MessageId, bool>> notified;  // message, window still valid
  WindowHandle window = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    // Both notifications come while IsWindow still holds, destroy before non-client destroy. Pongs
    // posted meanwhile are dropped along with the queued ping and the timer.
    if (m == kDestroyMessage || m == kNcDestroyMessage) {
      notified.emplace_back(m, IsWindow(w));
      PostMessage(w, kPong, 0, 0);  // posted while dying: dropped too
    }
    if (m == kPing) ADD_FAILURE() << "message of a destroyed window dispatched";
    return DefaultWindowProcedure(w, m, wp, lp);
  });
  auto other = windows.Make();
  ASSERT_TRUE(SetTimer(window, 1, 10));
  ASSERT_TRUE(PostMessage(window, kPing, 0, 0));
  ASSERT_TRUE(PostMessage(other, kPing, 9, 0));

  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(notified, (std::vector<std::tuple<MessageId, bool>>{{kDestroyMessage, true}, {kNcDestroyMessage, true}}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(KillTimer(window, 1));

  // 30 ms lets the 10 ms timer fall due; only the other window's ping remains, so the destroyed
  // window's timer and messages are gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Message message;
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_EQ(message.window, other);
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));
}

TEST(Destroy, ANestedDestroyDuringTheNotificationsIsRefused) {
  TestWindows windows;
  int destroys = 0;
  bool nested_result = true;
  auto window = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    if (m == kDestroyMessage) {
      ++destroys;
      // A DestroyWindow from inside the destroy notification returns false and sends no second
      // notification, so destroys stays at 1.
      nested_result = DestroyWindow(w);
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  });
  EXPECT_EQ(SendMessage(window, kCloseMessage, 0, 0), 0);  // default procedure destroys
  EXPECT_EQ(destroys, 1);
  EXPECT_FALSE(nested_result);
  EXPECT_FALSE(IsWindow(window));
}

TEST(StaleHandles, AreNeverReusedAndEveryCallOnThemFails) {
  TestWindows windows;
  std::set<WindowHandle> seen;
  WindowHandle stale = nullptr;
  // Each of the 200 create-and-destroy rounds yields a new handle, so a stale handle never names a
  // later window.
  for (int i = 0; i < 200; ++i) {
    auto window = CreateWindow(kStaticClassName, "");
    ASSERT_TRUE(seen.insert(window).second) << "handle reused";
    if (i == 0) stale = window;
    ASSERT_TRUE(DestroyWindow(window));
  }
  EXPECT_TRUE(seen.insert(windows.Make()).second);

  // Clearing first shows that this very PostMessage set kErrorInvalidWindowHandle.
  ClearMessageError();
  EXPECT_FALSE(PostMessage(stale, kPing, 0, 0));
  EXPECT_EQ(LastMessageError(), kErrorInvalidWindowHandle);
  EXPECT_EQ(SendMessage(stale, kPing, 0, 0), 0);
  EXPECT_EQ(DispatchMessage(Message{stale, kPing, 0, 0, 0}), 0);
  EXPECT_FALSE(SetWindowUserData(stale, 1));
  EXPECT_EQ(GetWindowUserData(stale), 0);
  EXPECT_FALSE(SetWindowProperty(stale, "p", 1));
  EXPECT_EQ(SetWindowProcedure(stale, DefaultWindowProcedure), nullptr);
  EXPECT_FALSE(SetTimer(stale, 1, 10));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(PostMessage(nullptr, kPing, 0, 0));
}

TEST(Windows, ClassesUserDataPropertiesAndCreation) {
  // Static because refusing must capture nothing to be passed as a plain procedure, as +refusing
  // below shows.
  static int created_with = 0;
  auto refusing = [](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    if (m == kCreateMessage) {
      created_with = static_cast<int>(lp);
      // Returning -1 for the create message makes CreateWindow return nullptr; CreateWindow's last
      // argument arrives as lp.
      return lp == 13 ? -1 : 0;
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  ASSERT_TRUE(RegisterWindowClass("Test-Class-A", refusing));
  // Class names ignore case, so this duplicates "Test-Class-A"; registering "STATIC" is refused
  // too.
  EXPECT_FALSE(RegisterWindowClass("test-class-a", refusing));
  EXPECT_EQ(LastMessageError(), kErrorClassAlreadyExists);
  EXPECT_FALSE(RegisterWindowClass("STATIC", refusing));
  EXPECT_EQ(CreateWindow("no such class", ""), nullptr);
  EXPECT_EQ(LastMessageError(), kErrorClassDoesNotExist);

  EXPECT_EQ(CreateWindow("test-class-a", "", 13), nullptr);
  EXPECT_EQ(created_with, 13);
  auto window = CreateWindow("test-class-a", "title", 4);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(created_with, 4);
  EXPECT_EQ(WindowTitle(window), "title");
  // A class with a live window cannot be unregistered; after DestroyWindow it can, once, and
  // "static" never can.
  EXPECT_FALSE(UnregisterWindowClass("test-class-a"));
  EXPECT_EQ(LastMessageError(), kErrorClassHasWindows);

  EXPECT_EQ(GetWindowUserData(window), 0);
  EXPECT_TRUE(SetWindowUserData(window, -5));
  EXPECT_EQ(GetWindowUserData(window), -5);
  EXPECT_EQ(GetWindowProperty(window, "wnd_class"), 0);
  EXPECT_TRUE(SetWindowProperty(window, "wnd_class", 77));
  EXPECT_EQ(GetWindowProperty(window, "wnd_class"), 77);
  // Unlike class names, property names keep case: "WND_CLASS" is another property.
  EXPECT_EQ(GetWindowProperty(window, "WND_CLASS"), 0);
  EXPECT_TRUE(RemoveWindowProperty(window, "wnd_class"));
  EXPECT_FALSE(RemoveWindowProperty(window, "wnd_class"));

  // SetWindowProcedure returns the previous procedure; the unary + turns the lambda into a
  // function pointer for the comparison.
  EXPECT_EQ(SetWindowProcedure(window, DefaultWindowProcedure), +refusing);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterWindowClass("test-class-a"));
  EXPECT_FALSE(UnregisterWindowClass("test-class-a"));
  EXPECT_FALSE(UnregisterWindowClass("static"));
}

TEST(RegisteredMessages, SameNameSameIdWithinTheRange) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"1234do work msg id", "1234do work msg id", true},
      {"TaskbarCreated", "taskbarcreated", true},
      {"1234do work msg id", "1234work finish msg id", false},
  };
  for (const auto& c : cases) {
    // Names ignore case and map to ids in the registered range; the empty name gives 0.
    MessageId a = RegisterMessageName(c.first);
    MessageId b = RegisterMessageName(c.second);
    EXPECT_GE(a, kFirstRegisteredMessage) << c.first;
    EXPECT_LE(a, kLastRegisteredMessage) << c.first;
    EXPECT_EQ(a == b, c.same) << c.first << " / " << c.second;
  }
  EXPECT_EQ(RegisterMessageName(""), 0u);
}

TEST(Timers, FireOnlyWhenNothingIsPostedOnePendingAtATime) {
  TestWindows windows;
  auto window = windows.Make();
  ASSERT_TRUE(SetTimer(window, 7, 10));
  ASSERT_TRUE(PostMessage(window, kPing, 0, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several intervals pass

  Message message;
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  // The ping comes before the due timer. Although 50 ms spans five 10 ms intervals, only one timer
  // message is pending, with the timer id 7 in wparam.
  EXPECT_EQ(message.message, kPing);  // posted first although the timer is due
  ASSERT_TRUE(PeekMessage(message, PeekMode::kKeep));
  EXPECT_EQ(message.message, kTimerMessage);
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_EQ(message.message, kTimerMessage);
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.wparam, 7u);
  // Only one for all the intervals that passed.
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));

  // A blocking wait wakes for the timer.
  uint64_t start = TickCount64();
  // With nothing queued, GetMessage blocks until the next tick; the one-second bound only catches
  // a wait that is never woken.
  EXPECT_EQ(GetMessage(message), 1);
  EXPECT_EQ(message.message, kTimerMessage);
  EXPECT_LT(TickCount64() - start, 1000u);
}

TEST(Timers, ResetReplacesAndKillStops) {
  TestWindows windows;
  auto window = windows.Make();
  ASSERT_TRUE(SetTimer(window, 1, 10));
  // Setting id 1 again replaces its interval, and timer 2 is killed before any retrieval, so
  // nothing is queued after 30 ms.
  ASSERT_TRUE(SetTimer(window, 1, 60000));  // replaces: not due for a minute
  ASSERT_TRUE(SetTimer(window, 2, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(KillTimer(window, 2));
  EXPECT_FALSE(KillTimer(window, 2));
  Message message;
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));

  // A timer killed by its own handler never fires again.
  int ticks = 0;
  auto counting = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    // On the third tick the handler kills its own timer and asks to quit; the later peek shows no
    // tick follows the kill.
    if (m == kTimerMessage && ++ticks == 3) {
      KillTimer(w, wp);
      PostQuitMessage(0);
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  });
  ASSERT_TRUE(SetTimer(counting, 5, 10));
  RunLoop();
  EXPECT_EQ(ticks, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));
}

TEST(Hooks, SeeEveryRetrievalInNestedLoopsAndMayRewrite) {
  TestWindows windows;
  std::vector<std::pair<MessageId, bool>> hooked;  // message, removed
  int hook = AddGetMessageHook([&](Message& m, bool removed) {
    hooked.emplace_back(m.message, removed);
    // A hook may rewrite a removed message: the pong becomes kNullMessage, which is still
    // dispatched, as the expected list shows.
    if (m.message == kPong && removed) m.message = kNullMessage;  // consumed by the hook
  });
  ASSERT_GT(hook, 0);

  std::vector<MessageId> dispatched;
  WindowHandle window = nullptr;
  window = windows.Make([&](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
    dispatched.push_back(m);
    if (m == kPing && wp == 1) {
      // A modal loop inside a handler.
      PostMessage(w, kPong, 0, 0);
      PostMessage(w, kPing, 2, 0);
      PostQuitMessage(0);
      // The nested loop runs inside the dispatch of ping 1. The hook sees the outer keep and
      // remove peeks, then each removal in the nested loop, quit included.
      RunLoop();
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  });
  PostMessage(window, kPing, 1, 0);
  Message message;
  ASSERT_TRUE(PeekMessage(message, PeekMode::kKeep));
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  DispatchMessage(message);

  EXPECT_EQ(hooked, (std::vector<std::pair<MessageId, bool>>{
                        {kPing, false}, {kPing, true}, {kPong, true}, {kPing, true}, {kQuitMessage, true}}));
  EXPECT_EQ(dispatched, (std::vector<MessageId>{kPing, kNullMessage, kPing}));
  EXPECT_TRUE(RemoveGetMessageHook(hook));
  EXPECT_FALSE(RemoveGetMessageHook(hook));
}

TEST(Hooks, TolerateReentryAndRemovalWhileRunning) {
  TestWindows windows;
  auto window = windows.Make();
  int depth = 0;
  int max_depth = 0;
  int later_calls = 0;
  int later = 0;
  std::vector<WParam> order;
  // Runs first (newest): on message 1 it runs a loop itself, which calls the
  // hooks again while this call is still running.
  int reentrant = 0;
  later = AddGetMessageHook([&](Message&, bool) { ++later_calls; });
  reentrant = AddGetMessageHook([&](Message& m, bool removed) {
    if (!removed) return;
    ++depth;
    max_depth = std::max(max_depth, depth);
    order.push_back(m.wparam);
    if (m.message == kPing && m.wparam == 1) {
      PostMessage(window, kPing, 2, 0);
      Message inner;
      while (PeekMessage(inner, PeekMode::kRemove)) {
      }
      RemoveGetMessageHook(later);  // removed while the outer call is running
    }
    --depth;
  });
  PostMessage(window, kPing, 1, 0);
  Message message;
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_EQ(order, (std::vector<WParam>{1, 2}));
  // Depth reaches 2 because the inner PeekMessage calls the hooks while the outer hook call is
  // still running.
  EXPECT_EQ(max_depth, 2);
  EXPECT_EQ(later_calls, 1);  // for message 2; not for message 1 after its removal
  EXPECT_TRUE(RemoveGetMessageHook(reentrant));
}

TEST(WaitDescriptors, WakeTheWaitAndRunInNestedLoops) {
  TestWindows windows;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int readable_calls = 0;
  int before_wait_calls = 0;
  WindowHandle window = windows.Make();
  // The first callback runs when the descriptor is readable and here posts a pong carrying the
  // byte; the second runs before each wait.
  int id = AddWaitDescriptor(
      pipe_fds[0],
      [&] {
        char byte;
        if (read(pipe_fds[0], &byte, 1) == 1) {
          ++readable_calls;
          PostMessage(window, kPong, static_cast<WParam>(byte), 0);
        }
      },
      [&] { ++before_wait_calls; });
  ASSERT_GT(id, 0);

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char byte = 'x';
    EXPECT_EQ(write(pipe_fds[1], &byte, 1), 1);
  });
  Message message;
  // GetMessage blocks until the writer's byte makes the pipe readable, then returns the pong the
  // callback posted.
  EXPECT_EQ(GetMessage(message), 1);
  writer.join();
  EXPECT_EQ(message.message, kPong);
  EXPECT_EQ(message.wparam, static_cast<WParam>('x'));
  EXPECT_EQ(readable_calls, 1);
  EXPECT_GE(before_wait_calls, 1);

  // A peek services the descriptor too, so modal loops that only peek see the events.
  char byte = 'y';
  ASSERT_EQ(write(pipe_fds[1], &byte, 1), 1);
  ASSERT_TRUE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_EQ(message.wparam, static_cast<WParam>('y'));

  EXPECT_TRUE(RemoveWaitDescriptor(id));
  EXPECT_FALSE(RemoveWaitDescriptor(id));
  ASSERT_EQ(write(pipe_fds[1], &byte, 1), 1);
  // After removal the descriptor is no longer watched: the byte stays unread, nothing is posted
  // and readable_calls stays at 2.
  EXPECT_FALSE(PeekMessage(message, PeekMode::kRemove));
  EXPECT_EQ(readable_calls, 2);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(EventsAndThreads, AutoResetEventWakesOnceAndTimesOut) {
  AutoResetEvent event;
  // Wait takes milliseconds and returns false on timeout, and Wait(0) only polls; a successful
  // wait resets the event.
  EXPECT_FALSE(event.Wait(10));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));  // reset by the first wait

  std::atomic<bool> release{false};
  auto thread = Thread::Start([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    event.Set();
  });
  ASSERT_TRUE(thread);
  EXPECT_NE(thread->Id(), CurrentThreadId());
  // The thread is still spinning, so a 20 ms wait times out; once it has exited, even
  // WaitForExit(0) succeeds, and does so again.
  EXPECT_FALSE(thread->WaitForExit(20));
  release = true;
  EXPECT_TRUE(event.Wait(5000));
  EXPECT_TRUE(thread->WaitForExit(5000));
  EXPECT_TRUE(thread->WaitForExit(0));
}

}  // namespace
}  // namespace platform
