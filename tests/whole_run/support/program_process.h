#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace whole_run {

// One run of a program, started with exactly the given environment and with
// its standard output and error written to one file. The destructor kills
// and reaps a run that is still going, so no test leaves a program behind.
class ProgramProcess {
 public:
  // `environment` is the whole environment ("NAME=value"); the program runs
  // in `working_folder` and writes stdout and stderr to `output_path`.
  ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& working_folder,
                 const std::string& output_path);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0 || status_.has_value(); }
  pid_t pid() const { return pid_; }

  // The exit status (0-255), or 1000 + the signal that ended it; nullopt
  // when it still runs after `wait`. Once ended, answers at once.
  std::optional<int> Wait(std::chrono::milliseconds wait);
  void Signal(int signal_number) const;
  // SIGKILL, then reaps it; the status becomes 1009 unless it had ended.
  void Kill();
  // What it has written on stdout and stderr so far.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_path_;
};

}  // namespace whole_run
