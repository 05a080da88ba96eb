#pragma once

// Process-wide state behind platform/message_queue.h. One mutex guards all of
// it; it is never held while a procedure, hook or wait callback runs, so those
// may call back into the layer freely.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/message_queue.h"

namespace platform::messages {

struct Timer {
  WindowHandle window = nullptr;
  WParam id = 0;
  uint32_t interval_ms = 0;
  uint64_t due = 0;  // TickCount64
};

struct HookEntry {
  int id = 0;
  bool removed = false;  // touched only by the owning thread
  GetMessageHook hook;
};

struct WaitEntry {
  int id = 0;
  int fd = -1;
  bool removed = false;  // touched only by the owning thread
  std::function<void()> on_readable;
  std::function<void()> before_wait;
};

struct ThreadQueue {
  int thread_id = 0;
  int wake_fd = -1;  // eventfd written by every post; closed when the thread ends
  bool alive = true;
  std::deque<Message> posted;
  bool quit_requested = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  std::vector<std::shared_ptr<HookEntry>> hooks;
  std::vector<std::shared_ptr<WaitEntry>> waits;
};

struct WindowRecord {
  uint64_t id = 0;
  std::shared_ptr<ThreadQueue> owner;
  std::string class_key;
  std::string title;
  WindowProcedure procedure = nullptr;
  LParam user_data = 0;
  std::map<std::string, LParam, std::less<>> properties;
  bool destroying = false;
};

struct ClassRecord {
  WindowProcedure procedure = nullptr;
  int window_count = 0;
  bool built_in = false;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<int, std::shared_ptr<ThreadQueue>> queues;  // by thread id
  std::unordered_map<uint64_t, std::shared_ptr<WindowRecord>> windows;
  std::map<std::string, ClassRecord> classes;  // by folded name
  std::map<std::string, MessageId> message_names;  // by folded name
  MessageId next_message_id = kFirstRegisteredMessage;
  uint64_t next_window_id = 1;
  int next_hook_id = 1;
  int next_wait_id = 1;
};

// Lives for the whole process (never destroyed, so thread exits during static
// destruction still find it).
Registry& TheRegistry();

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();

void SetError(int error);
std::string FoldName(std::string_view name);

WindowHandle HandleFromId(uint64_t id);
uint64_t IdFromHandle(WindowHandle window);

// With the registry locked: the live window, or null (error set).
std::shared_ptr<WindowRecord> FindWindowLocked(Registry& registry, WindowHandle window);

// With the registry locked: append and wake the owner's wait.
void PushLocked(ThreadQueue& queue, const Message& message);

}  // namespace platform::messages
