// Window classes, windows, their data and their timers.

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "platform/messages/message_registry.h"

namespace platform {
namespace {

using messages::CurrentQueue;
using messages::FindWindowLocked;
using messages::FoldName;
using messages::Registry;
using messages::SetError;
using messages::TheRegistry;
using messages::WindowRecord;

// SetTimer raises shorter intervals to this one, so a request of 0 or 5 ms runs every 10 ms.
constexpr uint32_t kMinimumTimerInterval = 10;

// With the registry locked: the live window if the calling thread owns it.
std::shared_ptr<WindowRecord> FindOwnWindowLocked(Registry& registry, WindowHandle window,
                                                  const std::shared_ptr<messages::ThreadQueue>& queue) {
  // An unknown handle passes through as null. A window owned by another thread also gives null,
  // with kErrorAccessDenied set.
  auto record = FindWindowLocked(registry, window);
  if (record && record->owner != queue) {
    SetError(kErrorAccessDenied);
    return nullptr;
  }
  return record;
}

}  // namespace

MessageId RegisterMessageName(std::string_view name) {
  if (name.empty()) {
    SetError(kErrorInvalidParameter);
    return 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Names are compared after FoldName, so names that fold alike share one id, and registering a
  // name again returns its existing id.
  std::string key = FoldName(name);
  auto found = registry.message_names.find(key);
  if (found != registry.message_names.end()) return found->second;
  // Ids run up to kLastRegisteredMessage; after that every new name fails with kErrorOutOfIds and
  // 0.
  if (registry.next_message_id > kLastRegisteredMessage) {
    SetError(kErrorOutOfIds);
    return 0;
  }
  MessageId id = registry.next_message_id++;
  registry.message_names.emplace(std::move(key), id);
  return id;
}

bool RegisterWindowClass(std::string_view class_name, WindowProcedure procedure) {
  if (class_name.empty() || procedure == nullptr) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // A name that folds like an existing class fails. A new class starts with no windows and not
  // built in.
  if (!registry.classes.emplace(FoldName(class_name), messages::ClassRecord{procedure, 0, false}).second) {
    SetError(kErrorClassAlreadyExists);
    return false;
  }
  return true;
}

bool UnregisterWindowClass(std::string_view class_name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.classes.find(FoldName(class_name));
  // Built-in classes report kErrorClassDoesNotExist, so they can never be unregistered.
  if (found == registry.classes.end() || found->second.built_in) {
    SetError(kErrorClassDoesNotExist);
    return false;
  }
  // window_count rises in CreateWindow and falls in DestroyWindow, so a class keeps its record
  // while any of its windows is live.
  if (found->second.window_count > 0) {
    SetError(kErrorClassHasWindows);
    return false;
  }
  registry.classes.erase(found);
  return true;
}

WindowHandle CreateWindow(std::string_view class_name, std::string_view title, LParam create_param) {
  auto queue = CurrentQueue();
  WindowHandle window = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::string key = FoldName(class_name);
    auto cls = registry.classes.find(key);
    if (cls == registry.classes.end()) {
      SetError(kErrorClassDoesNotExist);
      return nullptr;
    }
    auto record = std::make_shared<WindowRecord>();
    record->id = registry.next_window_id++;
    record->owner = queue;
    record->class_key = std::move(key);
    record->title = std::string(title);
    // The procedure is copied, so SetWindowProcedure later changes only this window, never its
    // class.
    record->procedure = cls->second.procedure;
    ++cls->second.window_count;
    registry.windows.emplace(record->id, record);
    // The window is registered and counted before the create message, so the procedure already
    // sees a valid handle.
    window = messages::HandleFromId(record->id);
  }
  // The create message is sent outside the lock. A result of -1 removes the window again and
  // returns null with kErrorInvalidWindowHandle.
  if (SendMessage(window, kCreateMessage, 0, create_param) == -1) {
    DestroyWindow(window);
    SetError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  return window;
}

bool DestroyWindow(WindowHandle window) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    auto record = FindOwnWindowLocked(registry, window, queue);
    if (!record) return false;
    // The flag makes a nested DestroyWindow, for instance from a destroy handler, fail with
    // kErrorInvalidParameter instead of sending the messages twice.
    if (record->destroying) {
      SetError(kErrorInvalidParameter);
      return false;
    }
    record->destroying = true;
  }
  // Both messages reach the window while it is still registered, so their handlers can still use
  // it.
  SendMessage(window, kDestroyMessage, 0, 0);
  SendMessage(window, kNcDestroyMessage, 0, 0);

  std::lock_guard lock(registry.mutex);
  auto found = registry.windows.find(messages::IdFromHandle(window));
  if (found == registry.windows.end()) return true;  // its thread ended meanwhile
  auto record = found->second;
  registry.windows.erase(found);
  auto cls = registry.classes.find(record->class_key);
  if (cls != registry.classes.end()) --cls->second.window_count;
  // Posted messages and timers of the window leave the owner's queue, so no retrieval produces a
  // message for the gone handle.
  auto& posted = record->owner->posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const Message& m) { return m.window == window; }),
               posted.end());
  auto& timers = record->owner->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const auto& t) { return t.window == window; }),
               timers.end());
  return true;
}

bool IsWindow(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return FindWindowLocked(registry, window) != nullptr;
}

int WindowThreadId(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  // An unknown handle gives 0.
  return record ? record->owner->thread_id : 0;
}

std::string WindowTitle(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  return record ? record->title : std::string();
}

WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure) {
  auto queue = CurrentQueue();
  if (procedure == nullptr) {
    SetError(kErrorInvalidParameter);
    return nullptr;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindOwnWindowLocked(registry, window, queue);
  if (!record) return nullptr;
  // Returns the previous procedure. A null procedure is refused, so the window always keeps one to
  // send to.
  return std::exchange(record->procedure, procedure);
}

bool SetWindowUserData(WindowHandle window, LParam value) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // User data and properties carry no owner check, so any thread may read or write them.
  auto record = FindWindowLocked(registry, window);
  if (!record) return false;
  record->user_data = value;
  return true;
}

LParam GetWindowUserData(WindowHandle window) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  return record ? record->user_data : 0;
}

bool SetWindowProperty(WindowHandle window, std::string_view name, LParam value) {
  if (name.empty()) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  if (!record) return false;
  // Setting a name that already exists overwrites its value.
  record->properties.insert_or_assign(std::string(name), value);
  return true;
}

LParam GetWindowProperty(WindowHandle window, std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  if (!record) return 0;
  auto found = record->properties.find(name);
  // A missing property reads as 0, the same as a stored 0; only RemoveWindowProperty tells the two
  // apart.
  return found == record->properties.end() ? 0 : found->second;
}

bool RemoveWindowProperty(WindowHandle window, std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindWindowLocked(registry, window);
  if (!record) return false;
  auto found = record->properties.find(name);
  if (found == record->properties.end()) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  record->properties.erase(found);
  return true;
}

LResult DefaultWindowProcedure(WindowHandle window, MessageId message, WParam, LParam) {
  // A close message destroys the window; every other message just gets 0.
  if (message == kCloseMessage) DestroyWindow(window);
  return 0;
}

bool SetTimer(WindowHandle window, WParam timer_id, uint32_t interval_ms) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindOwnWindowLocked(registry, window, queue);
  if (!record) return false;
  interval_ms = std::max(interval_ms, kMinimumTimerInterval);
  const uint64_t due = TickCount64() + interval_ms;
  for (auto& timer : queue->timers) {
    // The same id on the same window replaces the interval and restarts the countdown instead of
    // adding a second timer.
    if (timer.window == window && timer.id == timer_id) {
      timer.interval_ms = interval_ms;
      timer.due = due;
      return true;
    }
  }
  // The timer lives on the calling thread's queue, which the ownership check makes the window's
  // own.
  queue->timers.push_back(messages::Timer{window, timer_id, interval_ms, due});
  return true;
}

bool KillTimer(WindowHandle window, WParam timer_id) {
  auto queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto record = FindOwnWindowLocked(registry, window, queue);
  if (!record) return false;
  auto& timers = queue->timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [&](const auto& t) { return t.window == window && t.id == timer_id; });
  // An id with no timer on this window fails with kErrorInvalidParameter.
  if (found == timers.end()) {
    SetError(kErrorInvalidParameter);
    return false;
  }
  timers.erase(found);
  return true;
}

}  // namespace platform
