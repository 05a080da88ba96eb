#pragma once

#include <atomic>
#include <source_location>
#include <string_view>

namespace framework {

// Thread checks are compiled into the builds that run the tests under the
// sanitizers and into debug builds; a release build carries none of them.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadChecksEnabled = true;
#else
inline constexpr bool kThreadChecksEnabled = false;
#endif

// Remembers the one thread that may use an object which has no lock, so that
// a call from any other thread is caught where it happens instead of as a
// rare corruption later. The object holds a ThreadChecker and calls
// CheckThread(checker_, "...") at the top of each such function.
//
// A checker is bound to the first thread that is checked against it, or
// explicitly with BindToCurrentThread. A child process forked without exec
// runs on a thread of its own, so the parent's binding fails there: rebind
// (or unbind) in the child before using the object.
class ThreadChecker {
 public:
  ThreadChecker() = default;
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  // From now on only the calling thread passes.
  void BindToCurrentThread();
  // The next thread that is checked becomes the bound one.
  void Unbind() { thread_id_.store(0); }

  // True on the bound thread; binds an unbound checker to the caller.
  bool CalledOnBoundThread() const;

 private:
  mutable std::atomic<int> thread_id_{0};
};

// Logs the broken rule with the caller's place and aborts. Not for direct use.
[[noreturn]] void ThreadCheckFailed(std::string_view rule, const std::source_location& where);

// Where thread checks are enabled: fails loudly (log line, message on the
// standard error, abort) when called off the checker's thread. `rule` says
// what was broken, e.g. "the bus is used only on the UI thread". Elsewhere it
// does nothing.
inline void CheckThread(const ThreadChecker& checker, std::string_view rule,
                        const std::source_location& where = std::source_location::current()) {
  if constexpr (kThreadChecksEnabled) {
    if (!checker.CalledOnBoundThread()) ThreadCheckFailed(rule, where);
  }
}

}  // namespace framework
