#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/message_queue.h"

namespace framework {

// A background worker known to the registry: its thread watches stop_flag and
// stop_event and ends when either is set.
struct TaskWorkerEntry {
  std::atomic<int32_t> stop_flag{0};
  std::shared_ptr<platform::AutoResetEvent> stop_event;
  std::unique_ptr<platform::Thread> thread;
  // -1 once the registry gave up waiting for the thread; 0 otherwise.
  int32_t exit_code = 0;
};

// The process-wide registry of background workers, callables and shared
// objects. Its exit step (the destructor of the one instance) stops every
// registered worker.
class TaskRegistry {
 public:
  TaskRegistry() = default;
  TaskRegistry(const TaskRegistry&) = delete;
  TaskRegistry& operator=(const TaskRegistry&) = delete;
  ~TaskRegistry();

  static TaskRegistry& Instance();

  void AddWorker(std::shared_ptr<TaskWorkerEntry> entry);
  size_t WorkerCount();

  // Stops and removes every worker, in the order added.
  void StopAll();

  // Asks the worker to stop and waits up to 1000 ms for its thread. A thread
  // that does not end in time is left to run on by itself (a thread cannot be
  // killed safely here) and the entry's exit_code becomes -1. The entry's
  // thread and event are released in every case.
  static void StopWorker(TaskWorkerEntry& entry);

  static constexpr uint32_t kStopWaitMs = 1000;

 private:
  // Declared in the order they are built; torn down in reverse at exit.
  std::vector<std::function<void()>> callables_;
  std::mutex worker_lock_;
  std::list<std::shared_ptr<TaskWorkerEntry>> workers_;
  std::vector<std::function<void()>> further_callables_;
  std::vector<std::shared_ptr<void>> shared_objects_;
  std::mutex second_lock_;
  int32_t counter_ = 0;
};

}  // namespace framework
