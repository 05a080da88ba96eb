#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/http/http_req.h"
#include "framework/http/transfer_limits.h"
#include "framework/threading/thread_checker.h"
#include "platform/message_queue.h"

namespace korlan_vexa {

struct http_worker_options {
  transfer_limits limits;
  // How long Start waits for the worker to report that it runs.
  uint32_t start_wait_ms = 5000;
  // How long Stop waits for the worker to end. A running transfer notices
  // the stop within about a second.
  uint32_t exit_wait_ms = 3000;
  // Runs on the worker just before it reports that it runs (tests make a
  // late worker with it).
  std::function<void()> before_start_signal;
};

// Performs requests on one worker thread and completes them on the thread
// that submitted them: the worker posts each finished request back, and a
// get-message hook on the submitting thread runs its completion callable and
// destroys it, in whatever message loop that thread is running (modal ones
// too).
//
// Threads:
// - Start, Post and Stop run on one thread, the one that starts the runner
//   (the UI thread for the process's runner): the hook that completes
//   requests exists on that thread alone. Builds with thread checks abort on
//   a call from any other thread. PostFromAnyThread is the one exception.
// - The worker only performs transfers (and the library's write callbacks).
// - A completion callable runs on the submitting thread, or not at all: not
//   for a refused submission, not when the request's owner (BindToOwner) has
//   gone by then, not after Stop.
// - A callable is destroyed on the submitting thread too: after it ran, when
//   the submission is refused, when its owner has gone, and by Stop for the
//   requests it abandons. Two exceptions, both with the runner's thread no
//   longer there to take it: the submitting thread ended without stopping the
//   runner (the worker destroys the request), and a worker that outlives
//   Stop's wait destroys what it still holds as it ends.
//
// Refused submissions (result 0) destroy the request without calling its
// callable: callers must not read a refusal as an answer.
class http_worker {
 public:
  // The process's runner, created and started on first use. It stops when
  // the thread that first used it ends; for the UI thread that is at exit.
  static http_worker& Instance();

  explicit http_worker(http_worker_options options = {});
  ~http_worker();
  http_worker(const http_worker&) = delete;
  http_worker& operator=(const http_worker&) = delete;

  // Installs the delivery hook on the calling thread and starts the worker.
  // False when either failed; such a runner refuses every submission.
  bool Start();

  // The process's runner when it has been created and started, else null.
  // Any thread; never creates the runner.
  static http_worker* ExistingInstance();

  // Takes the request over. The request id (from 1, in submission order), or
  // 0 when the request is refused: it carries an error, the runner is not
  // running, or the worker cannot be reached. Only on the runner's thread.
  int32_t Post(std::unique_ptr<http_req> request);

  // Takes over a request whose answer nobody waits for, from any thread once
  // Start has returned: it is performed in turn like any other, its outcome
  // is logged on the worker and the request is destroyed there. It must have
  // no completion callable (such a request is refused). The request id, or 0
  // when refused (an error set, a callable set, the runner never started or
  // already stopped). Meant for the crash report, sent from the crash
  // hand-off's thread while the UI thread may be the one that crashed.
  int32_t PostFromAnyThread(std::unique_ptr<http_req> request);

  // From now on Post keeps what it accepts (ids are given as usual) instead
  // of handing it to the worker, until ReleaseHeld hands everything kept over
  // in submission order. The program's start-up holds its requests until its
  // window is on the display. PostFromAnyThread is never held. Only on the
  // runner's thread.
  void Hold();
  void ReleaseHeld();
  bool holding() const { return holding_; }

  // Tells the worker to stop, aborts its running transfer, waits for it
  // (bounded) and removes the delivery hook. Requests not completed by then,
  // held ones too, are destroyed without their callables. Later submissions
  // are refused. True when the worker has ended (or never ran).
  bool Stop();

  bool started() const { return started_; }

 private:
  struct shared_state;

  void HookProc(platform::Message& message, bool removed);
  void RegisterMessages();
  bool StartThread();
  void TellWorkerToStop();
  int32_t Submit(std::unique_ptr<http_req> request, platform::LParam kind);
  static void ThreadProc(const std::shared_ptr<shared_state>& state);
  static void RunRequest(shared_state& state, std::unique_ptr<http_req> request, bool detached);
  static void DropQueuedRequests(shared_state& state);
  static void Complete(http_req& request);
  static void RunProgressCallable(std::function<void()>& callable);

  http_worker_options options_;
  framework::ThreadChecker thread_checker_;
  int worker_thread_id_ = 0;
  std::atomic<int32_t> next_request_id_{0};
  int hook_id_ = 0;
  platform::MessageId do_work_msg_ = 0;
  platform::MessageId work_finish_msg_ = 0;
  platform::MessageId progress_msg_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  bool worker_ended_ = true;
  bool holding_ = false;
  std::vector<std::unique_ptr<http_req>> held_;
  // Shared with the worker thread, which may outlive a failed start.
  std::shared_ptr<shared_state> shared_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace korlan_vexa
