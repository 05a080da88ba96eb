#include "framework/http/http_worker.h"

#include <exception>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/log/logger.h"
#include "platform/clock.h"
#include "platform/crash/crash_signals.h"

namespace korlan_vexa {
namespace {

using platform::Message;
using platform::MessageId;
using platform::WParam;

// Stops the process's runner when the thread that started it ends. For the
// UI thread that happens at exit, while its message queue still exists: the
// queue is thread-local state of the message layer and is already gone when
// exit handlers run. Constructed after the hook is installed, so it is
// destroyed before the queue.
struct exit_step {
  http_worker* runner = nullptr;
  ~exit_step() {
    if (runner) runner->Stop();
  }
};

exit_step& ThreadExitStep() {
  thread_local exit_step step;
  return step;
}

// The process's runner once it has been started, for submissions from other
// threads, which must never be the ones to create it.
std::atomic<http_worker*> g_process_runner{nullptr};

// The do-work message's second parameter: the request has no completion.
constexpr platform::LParam kDetached = 1;

constexpr const char kSubmitRule[] =
    "HTTP requests are submitted only on the thread that started the runner (PostFromAnyThread excepted)";
constexpr const char kStopRule[] = "the HTTP runner is stopped on the thread that started it";

}  // namespace

struct http_worker::shared_state {
  platform::AutoResetEvent started;
  std::atomic<bool> stop{false};
  MessageId do_work_msg = 0;
  MessageId work_finish_msg = 0;
  transfer_limits limits;
  std::function<void()> before_start_signal;

  // Requests posted back and not yet completed. A stopped runner destroys
  // them, since their messages are never retrieved, and a message whose
  // request is not here any more is not acted on.
  std::mutex mutex;
  std::unordered_set<http_req*> delivering;
  // Requests the worker gave up once stopping. Stop destroys them on the
  // submitting thread, so that no callable is destroyed on the worker; only
  // when the worker outlives Stop's wait do they go with this state.
  std::vector<std::unique_ptr<http_req>> abandoned;

  // Hands a request to the worker. Under the lock that the stop is set
  // under, so no work is queued behind the worker's last look at its queue.
  bool PostWork(int worker_thread_id, http_req* request, platform::LParam kind) {
    std::lock_guard lock(mutex);
    if (stop) return false;
    return platform::PostThreadMessage(worker_thread_id, do_work_msg, reinterpret_cast<WParam>(request), kind);
  }
  void SetStop() {
    std::lock_guard lock(mutex);
    stop = true;
  }
  void Abandon(std::unique_ptr<http_req> request) {
    std::lock_guard lock(mutex);
    abandoned.push_back(std::move(request));
  }

  // Posts a finished request back to its submitting thread, or, once
  // stopping, leaves it to Stop. The stop check and the hand-over happen
  // under the lock that Stop's clean-up takes, so Stop finds every request
  // the worker let go of. False when the request stays the caller's: the
  // submitting thread has gone.
  bool Deliver(http_req* request) {
    std::lock_guard lock(mutex);
    if (stop) {
      abandoned.emplace_back(request);
      return true;
    }
    delivering.insert(request);
    if (platform::PostThreadMessage(request->creator_thread, work_finish_msg, reinterpret_cast<WParam>(request),
                                    0)) {
      return true;
    }
    delivering.erase(request);  // the submitting thread has gone
    return false;
  }
  std::unique_ptr<http_req> TakeDelivering(http_req* request) {
    std::lock_guard lock(mutex);
    return std::unique_ptr<http_req>(delivering.erase(request) == 1 ? request : nullptr);
  }
  std::vector<std::unique_ptr<http_req>> TakeAllUndelivered() {
    std::lock_guard lock(mutex);
    std::vector<std::unique_ptr<http_req>> undelivered = std::exchange(abandoned, {});
    for (http_req* request : std::exchange(delivering, {})) undelivered.emplace_back(request);
    return undelivered;
  }
};

http_worker& http_worker::Instance() {
  static http_worker* const runner = [] {
    auto* created = new http_worker();
    created->Start();
    ThreadExitStep().runner = created;
    g_process_runner.store(created, std::memory_order_release);
    return created;
  }();
  return *runner;
}

http_worker* http_worker::ExistingInstance() { return g_process_runner.load(std::memory_order_acquire); }

http_worker::http_worker(http_worker_options options) : options_(std::move(options)) {}

http_worker::~http_worker() { Stop(); }

bool http_worker::Start() {
  thread_checker_.BindToCurrentThread();
  worker_thread_id_ = 0;
  next_request_id_ = 0;
  hook_id_ = platform::AddGetMessageHook(
      [this](Message& message, bool removed) { HookProc(message, removed); });
  if (hook_id_ <= 0) {
    hook_id_ = 0;
    return false;
  }
  RegisterMessages();
  started_ = StartThread();
  if (!started_) {
    platform::RemoveGetMessageHook(hook_id_);
    hook_id_ = 0;
  }
  return started_;
}

void http_worker::RegisterMessages() {
  // Named after this runner's address, so the ids belong to it alone.
  const std::string prefix = std::to_string(reinterpret_cast<uintptr_t>(this));
  if (do_work_msg_ == 0) do_work_msg_ = platform::RegisterMessageName(prefix + "do work msg id");
  if (work_finish_msg_ == 0) work_finish_msg_ = platform::RegisterMessageName(prefix + "work finish msg id");
  if (progress_msg_ == 0) progress_msg_ = platform::RegisterMessageName(prefix + "get_progress_change_msg_id msg id");
}

bool http_worker::StartThread() {
  shared_ = std::make_shared<shared_state>();
  shared_->do_work_msg = do_work_msg_;
  shared_->work_finish_msg = work_finish_msg_;
  shared_->limits = options_.limits;
  shared_->before_start_signal = options_.before_start_signal;
  thread_ = platform::Thread::Start([state = shared_] { ThreadProc(state); });
  if (!thread_) return false;
  worker_thread_id_ = thread_->Id();
  worker_ended_ = false;
  if (shared_->started.Wait(options_.start_wait_ms)) return true;
  // A worker that reports later finds the stop request and ends by itself.
  TellWorkerToStop();
  framework::Logger::Default().LogE("[http_worker::StartThread]worker did not start within %u ms", options_.start_wait_ms);
  return false;
}

void http_worker::TellWorkerToStop() {
  if (!shared_) return;
  shared_->SetStop();
  // Fails when the worker has no queue yet; it then sees the flag first.
  platform::PostThreadMessage(worker_thread_id_, platform::kQuitMessage, 0, 0);
}

bool http_worker::Stop() {
  framework::CheckThread(thread_checker_, kStopRule);
  if (stopped_) return worker_ended_;
  stopped_ = true;
  started_ = false;
  TellWorkerToStop();
  if (thread_) {
    worker_ended_ = thread_->WaitForExit(options_.exit_wait_ms);
    if (!worker_ended_) {
      framework::Logger::Default().LogE("[http_worker::Stop]worker still busy after %u ms", options_.exit_wait_ms);
    }
    thread_.reset();
  }
  // Destroyed here, on the submitting thread, with their callables.
  held_.clear();
  holding_ = false;
  if (shared_) shared_->TakeAllUndelivered();
  if (hook_id_ != 0) {
    platform::RemoveGetMessageHook(hook_id_);
    hook_id_ = 0;
  }
  return worker_ended_;
}

int32_t http_worker::Post(std::unique_ptr<http_req> request) {
  framework::CheckThread(thread_checker_, kSubmitRule);
  if (!request || request->res.error != http_util::kHttpOk || !started_) return 0;
  if (holding_) {
    const int32_t id = ++next_request_id_;
    request->res.request_id = id;
    request->res.start_tick = platform::TickCount();
    held_.push_back(std::move(request));
    return id;
  }
  return Submit(std::move(request), 0);
}

void http_worker::Hold() {
  framework::CheckThread(thread_checker_, kSubmitRule);
  if (started_) holding_ = true;
}

void http_worker::ReleaseHeld() {
  framework::CheckThread(thread_checker_, kSubmitRule);
  if (!holding_) return;
  holding_ = false;
  std::vector<std::unique_ptr<http_req>> held = std::move(held_);
  held_.clear();
  for (std::unique_ptr<http_req>& request : held) {
    const int32_t id = request->res.request_id;
    // Refused only when the worker has gone: the request is destroyed here
    // without its callable, as Stop does with what it finds.
    if (!shared_->PostWork(worker_thread_id_, request.get(), 0)) {
      framework::Logger::Default().LogE("[http_worker::ReleaseHeld]request %d dropped: the worker has gone", id);
      continue;
    }
    request.release();  // the worker owns it now
  }
}

int32_t http_worker::PostFromAnyThread(std::unique_ptr<http_req> request) {
  if (!request || request->res.error != http_util::kHttpOk || request->on_done || !shared_) return 0;
  return Submit(std::move(request), kDetached);
}

int32_t http_worker::Submit(std::unique_ptr<http_req> request, platform::LParam kind) {
  const int32_t id = ++next_request_id_;
  request->res.request_id = id;
  request->res.start_tick = platform::TickCount();
  request->res.end_tick = 0;
  if (!shared_->PostWork(worker_thread_id_, request.get(), kind)) return 0;
  request.release();  // the worker owns it now
  return id;
}

void http_worker::ThreadProc(const std::shared_ptr<shared_state>& state) {
  platform::PrepareThreadCrashStack();
  Message message;
  // Creates this thread's queue, so that work posted from now on is kept.
  platform::PeekMessage(message, platform::PeekMode::kKeep);
  if (state->before_start_signal) state->before_start_signal();
  state->started.Set();
  if (!state->stop) {
    while (platform::GetMessage(message) != 0) {
      if (message.message == state->do_work_msg && message.wparam != 0) {
        RunRequest(*state, std::unique_ptr<http_req>(reinterpret_cast<http_req*>(message.wparam)),
                   message.lparam == kDetached);
      }
    }
  }
  DropQueuedRequests(*state);
}

void http_worker::RunRequest(shared_state& state, std::unique_ptr<http_req> request, bool detached) {
  // Once stopping, nothing is performed or delivered any more.
  if (state.stop) {
    state.Abandon(std::move(request));
    return;
  }
  request->Perform(state.limits, state.stop);
  if (detached) {
    // Nobody waits for the answer; it has no callable to destroy elsewhere.
    framework::Logger::Default().LogT("[http_worker]request %d from another thread ended: error:%d, http:%d, curl:%d",
                                      request->res.request_id, request->res.error, request->res.http_code,
                                      request->res.curl_code);
    return;
  }
  if (state.Deliver(request.get())) request.release();
}

void http_worker::DropQueuedRequests(shared_state& state) {
  Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.message == state.do_work_msg && message.wparam != 0) {
      state.Abandon(std::unique_ptr<http_req>(reinterpret_cast<http_req*>(message.wparam)));
    }
  }
}

void http_worker::HookProc(Message& message, bool removed) {
  if (!removed || message.message == platform::kNullMessage) return;
  if (message.message == work_finish_msg_) {
    auto* finished = reinterpret_cast<http_req*>(message.wparam);
    message = Message{message.window, platform::kNullMessage, 0, 0, message.time};
    std::unique_ptr<http_req> request = shared_ ? shared_->TakeDelivering(finished) : nullptr;
    if (request) Complete(*request);
  } else if (message.message == progress_msg_) {
    std::unique_ptr<std::function<void()>> callable(reinterpret_cast<std::function<void()>*>(message.wparam));
    message = Message{message.window, platform::kNullMessage, 0, 0, message.time};
    if (callable && *callable) RunProgressCallable(*callable);
  }
}

void http_worker::Complete(http_req& request) {
  // The owner went while the request ran: its callable may capture a `this`
  // that is gone, so it is only destroyed (by the caller, on this thread).
  if (!request.on_done || request.OwnerGone()) return;
  // A throwing callable must neither unwind through the message loop nor
  // keep the request alive.
  try {
    request.on_done(request.res);
  } catch (const std::exception& e) {
    framework::Logger::Default().LogE("[http_worker::HookProc]completion of request %d failed: %s", request.res.request_id,
                           e.what());
  } catch (...) {
    framework::Logger::Default().LogE("[http_worker::HookProc]completion of request %d failed", request.res.request_id);
  }
}

void http_worker::RunProgressCallable(std::function<void()>& callable) {
  try {
    callable();
  } catch (const std::exception& e) {
    framework::Logger::Default().LogE("[http_worker::HookProc]progress callable failed: %s", e.what());
  } catch (...) {
    framework::Logger::Default().LogE("[http_worker::HookProc]progress callable failed");
  }
}

}  // namespace korlan_vexa
