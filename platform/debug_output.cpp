/*
 * Routes debug text to standard error or to one test sink, held in a shared pointer guarded by a
 * mutex.
 */
#include "platform/debug_output.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/write_all.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<DebugOutputSink> g_sink;

}  // namespace

void WriteDebugOutput(std::string_view text) {
  std::shared_ptr<DebugOutputSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy keeps the sink alive through the call even if it is replaced meanwhile, and the
    // call runs without holding the lock.
    sink = g_sink;
  }
  if (sink) {
    (*sink)(text);
  } else {
    WriteAll(STDERR_FILENO, text);
  }
}

void SetDebugOutputSinkForTesting(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = sink ? std::make_shared<DebugOutputSink>(std::move(sink)) : nullptr;
}

}  // namespace platform
