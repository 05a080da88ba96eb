/*
 * Tells interested parties when the program's first frame is on screen. FirstFrameShown runs once.
 * It marks the frame shown, writes kFirstFrameLine to the pipe named by the kFirstFrameFdVariable
 * environment variable, and runs the listeners queued through CallWhenFirstFrameShown. Listeners
 * added afterwards run immediately. The flags and the listener list have no locks and belong to
 * the UI thread; ResetFirstFrameForTests clears them.
 */
#include "kit/window/first_frame_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "kit/window/display.h"
#include "platform/write_all.h"

namespace kit {
namespace {

bool signalled = false;  // UI thread only, as every window
bool shown = false;
std::vector<std::function<void()>>& Listeners() {
  static std::vector<std::function<void()>> listeners;
  return listeners;
}

// Writes with SIGPIPE held back on this thread, so a reader that is gone
// fails the write instead of ending the program; a SIGPIPE raised by it is
// taken off again.
bool WriteWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  // A SIGPIPE pending before the write is left alone, so only one raised by this write is
  // consumed.
  const bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const bool written = platform::WriteAll(fd, bytes);
  const int saved = errno;
  if (!written && saved == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    // A zero timeout takes the pending SIGPIPE without waiting; otherwise it would be delivered as
    // soon as the old mask returns.
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Callers see the write's errno rather than one left by the signal calls.
  errno = saved;
  return written;
}

}  // namespace

std::optional<int> ParseFirstFrameDescriptor(const char* text) {
  if (text == nullptr || *text == 0) return std::nullopt;
  long value = 0;
  for (const char* c = text; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
    // The bound is checked after every digit, so "2147483648" is refused and "-3" fails on its
    // sign.
    if (value > INT_MAX) return std::nullopt;
  }
  // Descriptors 0 to 2 are refused, so the standard streams are never written to or closed here.
  if (value <= STDERR_FILENO) return std::nullopt;
  return static_cast<int>(value);
}

bool WriteFirstFrameLine(int fd) {
  struct stat status {};
  // Only a FIFO is accepted, so an unrelated file that reuses the number is neither written to nor
  // closed.
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  const bool written = WriteWithoutSigpipe(fd, kFirstFrameLine);
  close(fd);
  return written;
}

bool FirstFrameSignalWanted() { return !signalled && std::getenv(kFirstFrameFdVariable) != nullptr; }

void SignalFirstFrame() {
  if (!FirstFrameSignalWanted()) return;
  // The flag is set before the write, so a refused or failed descriptor is never tried again.
  signalled = true;
  if (const std::optional<int> fd = ParseFirstFrameDescriptor(std::getenv(kFirstFrameFdVariable))) {
    WriteFirstFrameLine(*fd);
  }
}

void CallWhenFirstFrameShown(std::function<void()> listener) {
  if (!listener) return;
  if (shown) {
    listener();
    return;
  }
  Listeners().push_back(std::move(listener));
}

bool FirstFrameWanted() { return !shown && (FirstFrameSignalWanted() || !Listeners().empty()); }

void FirstFrameShown() {
  if (shown) return;
  shown = true;
  SignalFirstFrame();
  // A listener may add another, which then runs at once.
  std::vector<std::function<void()>> listeners = std::move(Listeners());
  // The moved-from vector's state is unspecified, so it is cleared before listeners that add to it
  // run.
  Listeners().clear();
  for (std::function<void()>& listener : listeners) listener();
}

void ResetFirstFrameForTests() {
  signalled = false;
  shown = false;
  Listeners().clear();
}

}  // namespace kit
