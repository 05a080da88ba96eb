/*
 * Tests how TaskRegistry stops worker entries, using real threads. StartWorker gives each entry a
 * stop event and a thread. A normal thread waits on the event and then records whether stop_flag
 * was 1. A stubborn thread ignores the event and polls until the test sets released. The tests
 * check the exit code, flag, and cleared thread and event that StopAll and StopWorker leave
 * behind.
 */
#include "framework/tasks/task_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace framework;

namespace {

// A worker that ends when its flag or event says so, or (stubborn) only when
// released by the test.
struct WorkerProbe {
  std::atomic<bool> released{false};
  std::atomic<bool> saw_flag{false};
};

std::shared_ptr<TaskWorkerEntry> StartWorker(bool stubborn, std::shared_ptr<WorkerProbe> probe) {
  auto entry = std::make_shared<TaskWorkerEntry>();
  entry->stop_event = std::make_shared<platform::AutoResetEvent>();
  auto event = entry->stop_event;
  // The lambda captures the raw pointer rather than the shared_ptr, so the thread holds no
  // reference to its own entry. It reads stop_flag through this pointer after the event wakes it.
  TaskWorkerEntry* raw = entry.get();
  entry->thread = platform::Thread::Start([=] {
    if (stubborn) {
      while (!probe->released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    event->Wait(platform::kWaitForever);
    // Records whether stop_flag was already 1 when the event woke the thread.
    probe->saw_flag = raw->stop_flag == 1;
  });
  return entry;
}

TEST(TaskRegistry, EmptyRegistryStopsNothing) {
  TaskRegistry registry;
  registry.StopAll();
  EXPECT_EQ(registry.WorkerCount(), 0u);
}

TEST(TaskRegistry, StopAllStopsEveryWorkerInOrderAndEmptiesTheList) {
  auto probe_a = std::make_shared<WorkerProbe>();
  auto probe_b = std::make_shared<WorkerProbe>();
  auto a = StartWorker(false, probe_a);
  auto b = StartWorker(false, probe_b);
  auto no_thread = std::make_shared<TaskWorkerEntry>();
  no_thread->stop_event = std::make_shared<platform::AutoResetEvent>();
  auto no_event = std::make_shared<TaskWorkerEntry>();  // neither: only removed

  TaskRegistry registry;
  // Entries lacking a thread or an event are placed between real workers, so StopAll must pass
  // over them and still reach b.
  for (const auto& entry : {a, no_thread, b, no_event}) registry.AddWorker(entry);
  registry.StopAll();

  EXPECT_EQ(registry.WorkerCount(), 0u);
  EXPECT_TRUE(probe_a->saw_flag);
  EXPECT_TRUE(probe_b->saw_flag);
  for (const auto& entry : {a, b, no_thread}) {
    EXPECT_EQ(entry->exit_code, 0);
    EXPECT_EQ(entry->thread, nullptr);
    EXPECT_EQ(entry->stop_event, nullptr);
  }
  EXPECT_EQ(no_thread->stop_flag, 0);  // an entry without a thread only loses its event
}

TEST(TaskRegistry, AWorkerThatDoesNotEndInTimeIsGivenUpWithExitCodeMinusOne) {
  auto probe = std::make_shared<WorkerProbe>();
  auto entry = StartWorker(true, probe);
  // StopWorker is static and acts on one entry. The stubborn thread never looks at its event, so
  // it does not end when told to stop.
  TaskRegistry::StopWorker(*entry);
  EXPECT_EQ(entry->exit_code, -1);
  // The flag is still set even though this worker never reads it.
  EXPECT_EQ(entry->stop_flag, 1);
  EXPECT_EQ(entry->thread, nullptr);
  EXPECT_EQ(entry->stop_event, nullptr);
  probe->released = true;  // the abandoned thread ends on its own
}

}  // namespace
