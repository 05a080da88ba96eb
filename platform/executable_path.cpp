#include "platform/executable_path.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

// Loggers ask for the executable's path from static initialisers of other
// files, possibly before this file's globals would be initialised (and after
// they would be destroyed), so the state is built on first use and kept.
struct PathState {
  std::mutex mutex;
  std::string cached;
  std::string override_path;
};

PathState& State() {
  static PathState* const state = new PathState;
  return *state;
}

std::string ReadSelfExe() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string ExecutablePath() {
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.override_path.empty()) return state.override_path;
  // A failed query is not cached, so a later call asks again.
  if (state.cached.empty()) state.cached = ReadSelfExe();
  return state.cached;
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
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.override_path = path;
}

}  // namespace platform
