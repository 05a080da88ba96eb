/*
 * Starts a program as a child process with the given arguments and environment, its standard
 * output and error appended to a file, and lets a test wait with a deadline, signal it, kill it
 * and read its output. Wait polls waitpid every 10 ms; once the child is reaped its status is kept
 * and pid_ becomes -1, so later calls to Wait, Signal and Kill no longer touch that pid.
 * Destruction kills a child that is still running.
 */
#include "whole_run/support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/temp_folder.h"

namespace whole_run {
namespace {

// The pointers point into texts, so texts must outlive them and stay unchanged; the trailing null
// ends the list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A normal exit gives its code (0–255); death by a signal gives 1000 plus the signal, so SIGKILL
// (9) gives 1009.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1000 + WTERMSIG(wait_status);
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, const std::string& working_folder,
                               const std::string& output_path)
    : output_path_(output_path) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = environment;
  // Everything the child needs is prepared before the fork: only
  // async-signal-safe calls may follow it in a threaded test program.
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> env = Pointers(env_texts);
  const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Without the output file no child is started.
  if (output < 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    // 126 and 127 tell a bad working folder apart from a failed exec.
    if (chdir(working_folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), env.data());
    _exit(127);
  }
  // O_CLOEXEC drops the original descriptor in the child at exec, leaving only the dup2 copies;
  // the parent closes its own.
  close(output);
}

ProgramProcess::~ProgramProcess() { Kill(); }

std::optional<int> ProgramProcess::Wait(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!status_ && pid_ > 0) {
    int wait_status = 0;
    const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
    if (done == pid_) {
      status_ = StatusOf(wait_status);
      pid_ = -1;
      break;
    }
    // The deadline is checked after waitpid, so even a zero wait reaps a child that has already
    // ended.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ProgramProcess::Signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

void ProgramProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int wait_status = 0;
  // The blocking wait reaps the killed child so no zombie is left behind.
  if (waitpid(pid_, &wait_status, 0) == pid_) status_ = StatusOf(wait_status);
  pid_ = -1;
}

std::string ProgramProcess::Output() const { return ReadFileBytes(output_path_); }

}  // namespace whole_run
