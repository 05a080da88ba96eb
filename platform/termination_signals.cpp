#include "platform/termination_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/process_ids.h"

namespace platform {

namespace {

constexpr std::array<int, 2> kTerminationSignals = {SIGINT, SIGTERM};

// The pipe from the handler to the loop. It is made once and stays open for
// the rest of the process: a handler running on another thread while a watch
// ends could otherwise write into a descriptor already closed, or reused for
// something else.
struct SignalPipe {
  int read_fd = -1;
  int write_fd = -1;
};

std::atomic<int> g_write_fd{-1};
std::atomic<bool> g_watch_exists{false};
std::atomic<int> g_signal_after_exit{0};

const SignalPipe& ThePipe() {
  static const SignalPipe pipe_ends = [] {
    SignalPipe ends;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      ends.read_fd = fds[0];
      ends.write_fd = fds[1];
    }
    return ends;
  }();
  return pipe_ends;
}

void OnTerminationSignal(int signal_number) {
  const int saved_errno = errno;
  const int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds more signals than anyone needs to see.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

// Empties the pipe; calls `deliver` with each signal's number in it.
template <class Deliver>
void DrainPipe(int read_fd, Deliver deliver) {
  unsigned char buffer[64];
  for (;;) {
    const ssize_t count = read(read_fd, buffer, sizeof buffer);
    if (count > 0) {
      for (ssize_t i = 0; i < count; ++i) deliver(static_cast<int>(buffer[i]));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return;  // empty (EAGAIN), or nothing more to read
  }
}

[[noreturn]] void EndProcessBySignal(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only_this, nullptr);
  raise(signal_number);
  // Not ended after all: at least the status a shell would have shown.
  _exit(128 + signal_number);
}

// A destructor of the program's image runs after every exit handler the
// program registered, the log file's closing among them (the C library runs
// the images' destructors from a handler registered before any constructor
// ran), and before the C library's own streams are flushed: they are flushed
// here, since the process ends before the library would.
__attribute__((destructor)) void EndBySignalIfAsked() {
  const int signal_number = g_signal_after_exit.load();
  if (signal_number == 0) return;
  std::fflush(nullptr);
  EndProcessBySignal(signal_number);
}

}  // namespace

struct TerminationSignalWatch::State {
  int wait_id = 0;
  struct Replaced {
    int signal_number = 0;
    struct sigaction previous = {};
  };
  std::array<Replaced, kTerminationSignals.size()> replaced = {};
  size_t replaced_count = 0;

  void RestoreActions() {
    for (size_t i = 0; i < replaced_count; ++i) {
      sigaction(replaced[i].signal_number, &replaced[i].previous, nullptr);
    }
    replaced_count = 0;
  }
};

std::unique_ptr<TerminationSignalWatch> TerminationSignalWatch::Start(WindowHandle window, MessageId message) {
  if (!IsWindow(window) || WindowThreadId(window) != CurrentThreadId()) return nullptr;
  const SignalPipe& pipe_ends = ThePipe();
  if (pipe_ends.read_fd < 0) return nullptr;
  if (g_watch_exists.exchange(true)) return nullptr;

  auto state = std::make_unique<State>();
  // Signals left over from an earlier watch are not this one's.
  DrainPipe(pipe_ends.read_fd, [](int) {});
  g_write_fd.store(pipe_ends.write_fd);

  for (int signal_number : kTerminationSignals) {
    struct sigaction previous = {};
    if (sigaction(signal_number, nullptr, &previous) != 0) {
      state->RestoreActions();
      g_watch_exists.store(false);
      return nullptr;
    }
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the program's other threads go on.
    action.sa_flags = SA_RESTART;
    if (sigaction(signal_number, &action, nullptr) != 0) {
      state->RestoreActions();
      g_watch_exists.store(false);
      return nullptr;
    }
    state->replaced[state->replaced_count++] = {signal_number, previous};
  }

  // The callback holds copies, not the watch: nothing it uses can go away
  // before it does.
  state->wait_id = AddWaitDescriptor(pipe_ends.read_fd, [window, message, read_fd = pipe_ends.read_fd] {
    DrainPipe(read_fd, [window, message](int signal_number) {
      PostMessage(window, message, static_cast<WParam>(signal_number), 0);
    });
  });
  if (state->wait_id == 0) {
    state->RestoreActions();
    g_watch_exists.store(false);
    return nullptr;
  }
  return std::unique_ptr<TerminationSignalWatch>(new TerminationSignalWatch(std::move(state)));
}

TerminationSignalWatch::TerminationSignalWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminationSignalWatch::~TerminationSignalWatch() {
  state_->RestoreActions();
  RemoveWaitDescriptor(state_->wait_id);
  g_watch_exists.store(false);
}

std::string TerminationSignalName(int signal_number) {
  if (signal_number == SIGINT) return "SIGINT";
  if (signal_number == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal_number);
}

void EndBySignalAfterExit(int signal_number) { g_signal_after_exit.store(signal_number); }

bool TerminationSignalWatch::Watches(int signal_number) const {
  for (size_t i = 0; i < state_->replaced_count; ++i) {
    if (state_->replaced[i].signal_number == signal_number) return true;
  }
  return false;
}

}  // namespace platform
