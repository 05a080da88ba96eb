/*
 * Runs a helper program and collects everything it prints. Start spawns it with standard input on
 * /dev/null and standard output on a pipe. ReadAvailable drains whatever is ready into collected_
 * without blocking. Finish makes the pipe blocking, reads to the end, then reaps the child. The
 * destructor terminates and reaps any child that Finish never reaped.
 */
#include "platform/chooser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {

ChooserProcess::~ChooserProcess() {
  if (output_ >= 0) close(output_);
  if (pid_ > 0) {
    // A dialog still open when its owner goes away is closed with it.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChooserProcess::Start(const std::vector<std::string>& argv) {
  if (argv.empty() || pid_ > 0) return false;
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 places on
  // descriptor 1, which does not inherit the flag.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int result = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that reads see end of file once the child, now the only
  // writer, exits; otherwise Finish would block forever.
  close(pipe_ends[1]);
  if (result != 0) {
    pid_ = -1;
    close(pipe_ends[0]);
    return false;
  }
  output_ = pipe_ends[0];
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool ChooserProcess::ReadAvailable() {
  if (output_ < 0) return true;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n > 0) {
      collected_.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Returns true at end of file or on a real error, and false only when the pipe is merely
      // empty for now (EAGAIN).
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
}

int ChooserProcess::Finish(std::string& output) {
  if (output_ >= 0) {
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) & ~O_NONBLOCK);
    // With the descriptor blocking, each call waits for data, so the loop ends only at end of file
    // or on an error.
    while (!ReadAvailable()) {
    }
    close(output_);
    output_ = -1;
  }
  output = collected_;
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  pid_ = -1;
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return false;
  const std::string folders(path);
  size_t pos = 0;
  // Using <= also visits the segment after a trailing colon. Empty segments are skipped, so for
  // "/bin::/usr/bin" only /bin and /usr/bin are tried.
  while (pos <= folders.size()) {
    const size_t end = folders.find(':', pos);
    const size_t stop = end == std::string::npos ? folders.size() : end;
    const std::string folder = folders.substr(pos, stop - pos);
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    pos = stop + 1;
  }
  return false;
}

}  // namespace platform
