#include "framework/tasks/task_registry.h"

#include <system_error>

namespace framework {

namespace {

// Built before the program starts; its destructor is the registry's exit step.
TaskRegistry g_task_registry;

}  // namespace

TaskRegistry& TaskRegistry::Instance() { return g_task_registry; }

TaskRegistry::~TaskRegistry() { StopAll(); }

void TaskRegistry::AddWorker(std::shared_ptr<TaskWorkerEntry> entry) {
  std::lock_guard lock(worker_lock_);
  workers_.push_back(std::move(entry));
}

size_t TaskRegistry::WorkerCount() {
  std::lock_guard lock(worker_lock_);
  return workers_.size();
}

void TaskRegistry::StopAll() {
  try {
    std::lock_guard lock(worker_lock_);
    while (!workers_.empty()) {
      auto entry = workers_.front();
      if (entry && entry->stop_event) StopWorker(*entry);
      workers_.pop_front();
    }
  } catch (const std::system_error&) {
    // The lock could not be taken: nothing is stopped.
  }
}

void TaskRegistry::StopWorker(TaskWorkerEntry& entry) {
  if (entry.thread) {
    entry.stop_flag = 1;
    if (entry.stop_event) entry.stop_event->Set();
    if (!entry.thread->WaitForExit(kStopWaitMs)) entry.exit_code = -1;
    entry.thread.reset();
  }
  entry.stop_event.reset();
}

}  // namespace framework
