/*
 * Holds the process-wide registry of queues, windows and classes and gives each thread a queue
 * made on first use. CurrentQueue makes the queue with its eventfd and registers it; the
 * thread_local QueueHolder tears it down when the thread exits, removing the windows it owns.
 * PushLocked appends posted messages and writes the eventfd so the owner's wait returns.
 */
#include "platform/messages/message_registry.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/ascii_case.h"
#include "platform/clock.h"
#include "platform/process_ids.h"

namespace platform::messages {
namespace {

thread_local int t_last_error = kErrorNone;

// Retires the thread's queue when the thread ends: later posts to the thread
// or to its windows fail, and its windows become invalid handles.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;

  ~QueueHolder() {
    if (!queue) return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.queues.find(queue->thread_id);
    // Erases the map entry only when it is still this queue, so a queue registered later under the
    // same thread id stays.
    if (found != registry.queues.end() && found->second == queue) registry.queues.erase(found);
    for (auto it = registry.windows.begin(); it != registry.windows.end();) {
      if (it->second->owner == queue) {
        auto cls = registry.classes.find(it->second->class_key);
        // Erased windows leave their class's count, which would otherwise keep counting a finished
        // thread's windows.
        if (cls != registry.classes.end()) --cls->second.window_count;
        it = registry.windows.erase(it);
      } else {
        ++it;
      }
    }
    // Other holders of the shared_ptr see the queue as dead and empty after this.
    queue->alive = false;
    queue->posted.clear();
    queue->timers.clear();
    queue->hooks.clear();
    queue->waits.clear();
    if (queue->wake_fd >= 0) close(queue->wake_fd);
    queue->wake_fd = -1;
  }
};

thread_local QueueHolder t_queue;

}  // namespace

Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* made = new Registry;
    // The built-in "static" class is seeded under its folded name with the default procedure.
    made->classes.emplace(FoldName(kStaticClassName), ClassRecord{DefaultWindowProcedure, 0, true});
    return made;
  }();
  return *registry;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.queue) return t_queue.queue;
  auto queue = std::make_shared<ThreadQueue>();
  queue->thread_id = CurrentThreadId();
  // A failed eventfd leaves wake_fd at -1; PushLocked then skips the wake-up write.
  queue->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    registry.queues[queue->thread_id] = queue;
  }
  t_queue.queue = queue;
  return queue;
}

void SetError(int error) { t_last_error = error; }

std::string FoldName(std::string_view name) { return ToAsciiLowerCase(name); }

WindowHandle HandleFromId(uint64_t id) {
  return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(id));
}

uint64_t IdFromHandle(WindowHandle window) {
  return static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

std::shared_ptr<WindowRecord> FindWindowLocked(Registry& registry, WindowHandle window) {
  auto found = registry.windows.find(IdFromHandle(window));
  // A null handle also fails, with the same error.
  if (window == nullptr || found == registry.windows.end()) {
    SetError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  return found->second;
}

void PushLocked(ThreadQueue& queue, const Message& message) {
  queue.posted.push_back(message);
  // The time is stamped at push, not by the caller, so posted messages carry their queueing time.
  queue.posted.back().time = TickCount();
  if (queue.wake_fd >= 0) {
    uint64_t one = 1;
    // A full counter (never reached in practice) still leaves the fd readable.
    [[maybe_unused]] ssize_t written = write(queue.wake_fd, &one, sizeof one);
  }
}

}  // namespace platform::messages

namespace platform {

int LastMessageError() { return messages::t_last_error; }
void ClearMessageError() { messages::t_last_error = kErrorNone; }

}  // namespace platform
