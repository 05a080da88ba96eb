#include "platform/debug_output.h"

#include <unistd.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<DebugOutputSink> g_sink;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void WriteDebugOutput(std::string_view text) {
  std::shared_ptr<DebugOutputSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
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
