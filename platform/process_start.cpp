#include "platform/process_start.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/message_queue.h"

extern char** environ;

namespace platform {

namespace {

// The resolved form of an existing folder; empty when it cannot be resolved.
std::string ResolvedFolder(const std::string& folder) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Waits for the child on a thread of its own, so that the child's end is
// collected whenever it comes and the caller never waits for it. When this
// process ends first, the system hands the child to another reaper.
void ReapWhenEnded(pid_t pid) {
  // Dropping the thread object leaves the thread running on its own.
  const auto reaper = Thread::Start([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  if (!reaper) {
    // Without a thread the child is collected now if it has already ended;
    // a later end leaves it to be collected with this process.
    waitpid(pid, nullptr, WNOHANG);
  }
}

}  // namespace

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& argv,
                         const std::string& working_folder) {
  if (program.empty() || argv.empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Signals this process ignores or blocks are not the child's business.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error;
  ReapWhenEnded(pid);
  return 0;
}

bool IsRegularFileInsideFolder(const std::string& path, const std::string& folder) {
  struct stat info;
  if (path.empty() || folder.empty() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const std::string root = ResolvedFolder(folder);
  const std::string parent = ResolvedFolder(std::filesystem::path(path).parent_path().string());
  if (root.empty() || parent.empty()) return false;
  return parent == root || parent.rfind(root == "/" ? root : root + "/", 0) == 0;
}

}  // namespace platform
