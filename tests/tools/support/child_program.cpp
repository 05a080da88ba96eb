/*
 * Starts a program for a test with its stdout on a pipe, then lets the test read that output line
 * by line with deadlines, send it signals and wait for its exit. The constructor sets pid_ and
 * stdout_fd_, ReadLine buffers partial output in pending_, and WaitExit clears pid_ once the child
 * is reaped. The destructor uses pid_ to decide whether a child is still left to kill.
 */
#include "tools/support/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& working_folder) {
  int pipe_fds[2];
  // If this fails, the object keeps pid_ and stdout_fd_ at -1, so ReadLine and WaitExit return
  // nullopt at once.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> env_texts;
  // The environment and argv arrays are built before the fork, so the child only calls dup2, chdir
  // and execve.
  for (char** e = environ; *e != nullptr; ++e) env_texts.emplace_back(*e);
  env_texts.insert(env_texts.end(), environment.begin(), environment.end());
  std::vector<char*> env;
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_texts{program};
  arg_texts.insert(arg_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : arg_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // dup2 clears close-on-exec on stdout, while both original pipe ends close at execve.
    dup2(pipe_fds[1], STDOUT_FILENO);
    // 126 means the folder change failed, 127 that execve failed.
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), env.data());
    _exit(127);
  }
  // The parent must drop the write end, or read would never see end of file after the child exits.
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

// A line already in pending_ is returned without reading; for example, pending_ "a\nb" gives "a"
// and keeps "b". Every poll shares one deadline, so the whole call waits at most `wait`. A final
// piece with no line feed is never returned.
std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (stdout_fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd poll_fd{stdout_fd_, POLLIN, 0};
    if (poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = read(stdout_fd_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void ChildProgram::Signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

std::optional<int> ChildProgram::WaitExit(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (pid_ > 0) {
    int status = 0;
    // The WNOHANG check runs every 10 ms, so a zero wait checks only once.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the destructor no longer kills it and later calls return nullopt.
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

int PortOfListeningLine(const std::string& line) {
  const std::string prefix = "listening 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return 0;
  // atoi reads the digits after the prefix, so a port of 8080 gives 8080 and no digits give 0.
  return std::atoi(line.c_str() + prefix.size());
}
