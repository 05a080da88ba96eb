/*
 * Provides an auto-reset event and a thread wrapper, both built on a mutex and a condition
 * variable. Thread::Start launches the body, blocks until the new thread has stored its id in a
 * State shared with the returned Thread, and the body sets ended in that State when it returns.
 * WaitForExit waits on that flag and then joins, while destroying a Thread detaches any thread not
 * yet joined.
 */
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/crash/crash_signals.h"
#include "platform/message_queue.h"
#include "platform/process_ids.h"

namespace platform {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  // The waiter is notified after the lock is released, so it can take the mutex at once.
  changed_.notify_one();
}

// A successful wait clears the signal, so one Set releases at most one waiter. A Set made before
// any Wait is kept until the next Wait. On timeout it returns false and leaves the state as it
// was.
bool AutoResetEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  auto is_set = [this] { return signalled_; };
  if (timeout_ms == kWaitForever) {
    changed_.wait(lock, is_set);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_set)) {
    return false;
  }
  signalled_ = false;
  return true;
}

struct Thread::State {
  std::mutex mutex;
  std::condition_variable changed;
  int id = 0;
  bool ended = false;
  std::thread thread;
};

Thread::Thread(std::shared_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}

Thread::~Thread() {
  std::lock_guard lock(state_->mutex);
  if (state_->thread.joinable()) state_->thread.detach();
}

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  auto state = std::make_shared<State>();
  try {
    std::thread started([state, body = std::move(body)] {  // thread-prepared: first thing in its body
      // Lets the crash handlers catch a stack overflow on this thread too.
      PrepareThreadCrashStack();
      {
        std::lock_guard lock(state->mutex);
        state->id = CurrentThreadId();
      }
      state->changed.notify_all();
      body();
      {
        std::lock_guard lock(state->mutex);
        state->ended = true;
      }
      state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->thread = std::move(started);
    // Blocks until the new thread has stored its id, so the returned Thread always carries it.
    state->changed.wait(lock, [&] { return state->id != 0; });
    return std::unique_ptr<Thread>(new Thread(state, state->id));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

bool Thread::WaitForExit(uint32_t timeout_ms) {
  std::unique_lock lock(state_->mutex);
  auto ended = [this] { return state_->ended; };
  if (timeout_ms == kWaitForever) {
    state_->changed.wait(lock, ended);
  } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended)) {
    return false;
  }
  // The body has returned; what is left of the thread ends at once.
  if (state_->thread.joinable()) state_->thread.join();
  return true;
}

}  // namespace platform
