#pragma once

// SIGINT and SIGTERM as a message of the message layer.
//
// While a watch lives, either signal posts `message` (wparam: the signal's
// number) to the watch's window. The signal handler does no work: it writes
// the signal's number into a pipe and returns. The pipe is a wait descriptor
// of the thread that started the watch, so the message is posted from that
// thread's message loop (nested loops included) and whatever it triggers
// runs there as ordinary code. Signals delivered to any thread of the
// process arrive this way.
//
// A signal the process inherited as ignored (a background job of a shell
// script, nohup) stays ignored: whoever started the program asked for that.

#include <memory>
#include <string>

#include "platform/message_queue.h"

namespace platform {

class TerminationSignalWatch {
 public:
  // On the thread that owns `window`. Null when a watch already exists (signal
  // actions belong to the whole process), the window is not one of this
  // thread's, or the pipe or a signal action cannot be set up.
  static std::unique_ptr<TerminationSignalWatch> Start(WindowHandle window, MessageId message);

  // On the starting thread. Puts back the signal actions the watch replaced;
  // signals still in the pipe are dropped.
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

  // Whether `signal_number` reaches the window (false for one inherited as
  // ignored, and for every signal but SIGINT and SIGTERM).
  bool Watches(int signal_number) const;

  struct State;

 private:
  explicit TerminationSignalWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "SIGINT" or "SIGTERM" for those two, else "signal <number>".
std::string TerminationSignalName(int signal_number);

// Makes the process end by `signal_number` (SIGINT or SIGTERM) instead of
// exiting with its status, once exit has run every exit step of the program:
// thread-local and global destructors, exit handlers, the log file's closing.
// The signal's default action is put back and the signal raised, so that the
// parent sees a process killed by it (a shell: 128 + its number) even when it
// was inherited as ignored. For a run that a signal ended, after its orderly
// shut-down; the last call counts, 0 takes it back.
void EndBySignalAfterExit(int signal_number);

}  // namespace platform
