#include "platform/process_ids.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int CurrentProcessId() { return static_cast<int>(getpid()); }

// Not cached: a forked child must see its own id.
int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace platform
