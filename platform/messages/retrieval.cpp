// Posting, sending, retrieval with hooks, and the wait that also watches the
// kit's descriptors.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/clock.h"
#include "platform/messages/message_registry.h"

namespace platform {
namespace {

using messages::CurrentQueue;
using messages::HookEntry;
using messages::Registry;
using messages::SetError;
using messages::ThreadQueue;
using messages::TheRegistry;
using messages::WaitEntry;

// With the registry locked. Posted messages first, then the quit request,
// then a due timer (the one that fell due first).
bool TakeNextLocked(ThreadQueue& queue, Message& out, bool remove) {
  // Posted messages leave in the order they were pushed, so they always come before a pending quit
  // and before any timer, however long that timer has been due.
  if (!queue.posted.empty()) {
    out = queue.posted.front();
    if (remove) queue.posted.pop_front();
    return true;
  }
  if (queue.quit_requested) {
    // The quit message has no window and carries PostQuitMessage's code in wparam. A peek that
    // keeps it leaves the flag set, so the next retrieval sees it again.
    out = Message{nullptr, kQuitMessage, static_cast<WParam>(queue.quit_code), 0, TickCount()};
    if (remove) queue.quit_requested = false;
    return true;
  }
  const uint64_t now = TickCount64();
  messages::Timer* due = nullptr;
  // Chooses the earliest due time among the timers already due. With timers due at 100 and 90 and
  // now at 120, the one due at 90 wins. On a tie the first in the vector stays.
  for (auto& timer : queue.timers) {
    if (timer.due <= now && (due == nullptr || timer.due < due->due)) due = &timer;
  }
  if (due == nullptr) return false;
  out = Message{due->window, kTimerMessage, due->id, 0, TickCount()};
  // The next due time counts from now, not from the old due time. A 100 ms timer taken 50 ms late
  // at 150 next falls due at 250, so missed periods never arrive as a burst. A peek that keeps the
  // message leaves the timer due.
  if (remove) due->due = now + due->interval_ms;
  return true;
}

// With the registry locked: milliseconds until the nearest timer, -1 for none.
int NearestTimerTimeoutLocked(const ThreadQueue& queue) {
  // With no timers, poll gets -1 and sleeps until a post or a readable descriptor.
  if (queue.timers.empty()) return -1;
  uint64_t nearest = std::numeric_limits<uint64_t>::max();
  for (const auto& timer : queue.timers) nearest = std::min(nearest, timer.due);
  const uint64_t now = TickCount64();
  // An overdue timer gives 0, so poll returns at once and the next pass takes the timer.
  if (nearest <= now) return 0;
  // poll takes an int, so a gap of 5000000000 ms is clamped to INT_MAX.
  return static_cast<int>(std::min<uint64_t>(nearest - now, std::numeric_limits<int>::max()));
}

// Runs over a copy of the wait list without the lock held, so callbacks may add or remove
// descriptors. The removed flag skips entries dropped since the copy was taken.
void RunBeforeWait(const std::vector<std::shared_ptr<WaitEntry>>& waits) {
  for (const auto& entry : waits) {
    if (!entry->removed && entry->before_wait) entry->before_wait();
  }
}

// Sleeps until a post, a readable descriptor or the timeout, then runs the
// callbacks of the readable descriptors.
void WaitOnce(int wake_fd, const std::vector<std::shared_ptr<WaitEntry>>& waits, int timeout_ms) {
  std::vector<pollfd> fds;
  // Slot 0 is the queue's wake descriptor, so each slot i from 1 on belongs to waits[i - 1].
  fds.push_back(pollfd{wake_fd, POLLIN, 0});
  for (const auto& entry : waits) fds.push_back(pollfd{entry->fd, POLLIN, 0});
  int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0) return;  // time-out, or a signal: the caller looks again
  if (fds[0].revents != 0) {
    uint64_t count = 0;
    // The wake descriptor is drained so it only shows that the queue was woken. The value read is
    // not used.
    [[maybe_unused]] ssize_t drained = read(wake_fd, &count, sizeof count);
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    const auto& entry = waits[i - 1];
    // Callbacks run without the registry lock. An entry removed since the copy is skipped even if
    // its descriptor was readable.
    if (fds[i].revents != 0 && !entry->removed && entry->on_readable) entry->on_readable();
  }
}

// Hooks get the message by reference and may change it before the caller sees it. The flag tells
// them whether it left the queue.
void RunHooks(const std::vector<std::shared_ptr<HookEntry>>& hooks, Message& message, bool removed) {
  // Newest first, like a hook chain.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    if (!(*it)->removed) (*it)->hook(message, removed);
  }
}

// kWait blocks until a message arrives, kPeekKeep leaves the message queued, and kPeekRemove takes
// it out.
enum class RetrieveMode { kWait, kPeekKeep, kPeekRemove };

// Every poll is preceded by one pass of before_wait callbacks and then a fresh look at the queue,
// since a callback may have posted. A peek that finds nothing runs before_wait, polls once with
// timeout 0, looks again and then returns false. A wait repeats that cycle until a message turns
// up, so it never returns false.
bool Retrieve(Message& out, RetrieveMode mode) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  const bool remove = mode != RetrieveMode::kPeekKeep;
  bool before_wait_done = false;
  bool polled = false;
  for (;;) {
    std::vector<std::shared_ptr<WaitEntry>> waits;
    int timeout_ms = 0;
    int wake_fd = -1;
    {
      std::unique_lock lock(registry.mutex);
      if (TakeNextLocked(*queue, out, remove)) {
        // The hooks are copied and run after unlocking, so a hook may call functions that lock the
        // registry, including adding or removing hooks.
        auto hooks = queue->hooks;
        lock.unlock();
        RunHooks(hooks, out, remove);
        return true;
      }
      // A peek gives up only after one zero-timeout poll has let descriptor callbacks post.
      if (polled && mode != RetrieveMode::kWait) return false;
      waits = queue->waits;
      timeout_ms = mode == RetrieveMode::kWait ? NearestTimerTimeoutLocked(*queue) : 0;
      wake_fd = queue->wake_fd;
    }
    if (!before_wait_done) {
      RunBeforeWait(waits);
      before_wait_done = true;
      continue;
    }
    WaitOnce(wake_fd, waits, timeout_ms);
    polled = true;
    // Cleared so the next pass runs before_wait again before polling anew.
    before_wait_done = false;
  }
}

}  // namespace

bool PostMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam) {
  // Called only for its effect on the calling thread; the result is unused.
  CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = messages::FindWindowLocked(registry, window);
  if (!record) return false;
  // The message goes to the queue of the thread that owns the window, which may be another thread,
  // with a time of 0. An unknown handle returns false.
  messages::PushLocked(*record->owner, Message{window, message, wparam, lparam, 0});
  return true;
}

bool PostThreadMessage(int thread_id, MessageId message, WParam wparam, LParam lparam) {
  CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.queues.find(thread_id);
  // A thread with no queue, or one no longer alive, fails with kErrorInvalidThreadId.
  if (found == registry.queues.end() || !found->second->alive) {
    SetError(kErrorInvalidThreadId);
    return false;
  }
  // Thread messages carry no window, so DispatchMessage returns 0 for them without calling any
  // procedure.
  messages::PushLocked(*found->second, Message{nullptr, message, wparam, lparam, 0});
  return true;
}

void PostQuitMessage(int exit_code) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Only a flag is set: repeated calls keep the last code, and the quit comes out only after every
  // posted message.
  queue->quit_requested = true;
  queue->quit_code = exit_code;
}

LResult SendMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam) {
  auto queue = CurrentQueue();
  WindowProcedure procedure = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto record = messages::FindWindowLocked(registry, window);
    if (!record) return 0;
    // Sending only works on the owning thread. A window of another thread yields 0 with
    // kErrorAccessDenied, and so does an unknown handle (without the error), the same as a
    // procedure returning 0.
    if (record->owner != queue) {
      SetError(kErrorAccessDenied);
      return 0;
    }
    procedure = record->procedure;
  }
  // The procedure is called directly, outside the lock, so it may call back into these functions.
  return procedure(window, message, wparam, lparam);
}

LResult DispatchMessage(const Message& message) {
  if (message.window == nullptr) return 0;
  return SendMessage(message.window, message.message, message.wparam, message.lparam);
}

int GetMessage(Message& message) {
  Retrieve(message, RetrieveMode::kWait);
  // A wait retrieval always returns with a message, so only the quit message gives 0.
  return message.message == kQuitMessage ? 0 : 1;
}

bool PeekMessage(Message& message, PeekMode mode) {
  return Retrieve(message, mode == PeekMode::kRemove ? RetrieveMode::kPeekRemove : RetrieveMode::kPeekKeep);
}

int AddGetMessageHook(GetMessageHook hook) {
  auto queue = CurrentQueue();
  if (!hook) {
    SetError(kErrorInvalidParameter);
    return 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto entry = std::make_shared<HookEntry>();
  // Ids come from one registry-wide counter, but each hook belongs to the calling thread's queue;
  // 0 is the failure value.
  entry->id = registry.next_hook_id++;
  entry->hook = std::move(hook);
  queue->hooks.push_back(entry);
  return entry->id;
}

bool RemoveGetMessageHook(int hook_id) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto& hooks = queue->hooks;
  // Only the calling thread's hooks are searched, so an id added on another thread fails with
  // kErrorInvalidParameter.
  auto found = std::find_if(hooks.begin(), hooks.end(), [&](const auto& entry) { return entry->id == hook_id; });
  if (found == hooks.end()) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  // A retrieval that is running the hooks right now holds its own copy of
  // the list; the flag keeps it from calling this one.
  (*found)->removed = true;
  hooks.erase(found);
  return true;
}

int AddWaitDescriptor(int fd, std::function<void()> on_readable, std::function<void()> before_wait) {
  auto queue = CurrentQueue();
  // Only a negative fd is refused; either callback may be empty, since both are checked before
  // use.
  if (fd < 0) {
    SetError(kErrorInvalidParameter);
    return 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto entry = std::make_shared<WaitEntry>();
  entry->id = registry.next_wait_id++;
  entry->fd = fd;
  entry->on_readable = std::move(on_readable);
  entry->before_wait = std::move(before_wait);
  queue->waits.push_back(entry);
  return entry->id;
}

bool RemoveWaitDescriptor(int descriptor_id) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto& waits = queue->waits;
  // As with hooks, only the calling thread's waits are searched.
  auto found = std::find_if(waits.begin(), waits.end(), [&](const auto& entry) { return entry->id == descriptor_id; });
  if (found == waits.end()) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  (*found)->removed = true;
  waits.erase(found);
  return true;
}

}  // namespace platform
