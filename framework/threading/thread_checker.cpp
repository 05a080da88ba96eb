#include "framework/threading/thread_checker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/log/logger.h"
#include "platform/process_ids.h"

namespace framework {

void ThreadChecker::BindToCurrentThread() { thread_id_.store(platform::CurrentThreadId()); }

bool ThreadChecker::CalledOnBoundThread() const {
  const int current = platform::CurrentThreadId();
  int bound = 0;
  // The first check binds; a race between two first callers is lost by one
  // of them, which then fails as it should.
  if (thread_id_.compare_exchange_strong(bound, current)) return true;
  return bound == current;
}

void ThreadCheckFailed(std::string_view rule, const std::source_location& where) {
  const std::string text(rule);
  Logger::Default().LogE("[ThreadCheck]%s:%u (%s): called on thread %d: %s", where.file_name(),
                         static_cast<unsigned>(where.line()), where.function_name(), platform::CurrentThreadId(), text);
  // The log may be off; the standard error is where a test run looks.
  std::fprintf(stderr, "thread check failed at %s:%u (%s): %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name(), text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace framework
