#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/http/http_req.h"
#include "framework/http/transfer_limits.h"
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
// too). Submit only from the thread that started the runner: the hook exists
// on that thread alone.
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

  // Takes the request over. The request id (from 1, in submission order), or
  // 0 when the request is refused: it carries an error, the runner is not
  // running, or the worker cannot be reached.
  int32_t Post(std::unique_ptr<http_req> request);

  // Tells the worker to stop, aborts its running transfer, waits for it
  // (bounded) and removes the delivery hook. Requests not completed by then
  // are destroyed without their callables. Later submissions are refused.
  // True when the worker has ended (or never ran).
  bool Stop();

  bool started() const { return started_; }

 private:
  struct shared_state;

  void HookProc(platform::Message& message, bool removed);
  void RegisterMessages();
  bool StartThread();
  void TellWorkerToStop();
  static void ThreadProc(const std::shared_ptr<shared_state>& state);
  static void RunRequest(shared_state& state, std::unique_ptr<http_req> request);
  static void DropQueuedRequests(const shared_state& state);
  static void Complete(http_req& request);
  static void RunProgressCallable(std::function<void()>& callable);

  http_worker_options options_;
  int worker_thread_id_ = 0;
  std::atomic<int32_t> next_request_id_{0};
  int hook_id_ = 0;
  platform::MessageId do_work_msg_ = 0;
  platform::MessageId work_finish_msg_ = 0;
  platform::MessageId progress_msg_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  bool worker_ended_ = true;
  // Shared with the worker thread, which may outlive a failed start.
  std::shared_ptr<shared_state> shared_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace korlan_vexa
