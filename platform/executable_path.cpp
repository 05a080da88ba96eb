#include "platform/executable_path.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_cached;
std::string g_override;

std::string ReadSelfExe() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string ExecutablePath() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_override.empty()) return g_override;
  // A failed query is not cached, so a later call asks again.
  if (g_cached.empty()) g_cached = ReadSelfExe();
  return g_cached;
}

std::string ExecutableDir() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ExecutableFileName() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetExecutablePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = path;
}

}  // namespace platform
