#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A program started with an argument vector (no shell reads any of it) whose
// standard output is collected through a pipe; its standard input is
// /dev/null. Used for the desktop's own dialogs, which print their answer.
class ChooserProcess {
 public:
  ChooserProcess() = default;
  ~ChooserProcess();
  ChooserProcess(const ChooserProcess&) = delete;
  ChooserProcess& operator=(const ChooserProcess&) = delete;

  // Starts `argv[0]`, looked up on PATH. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv);
  // The read end of the output pipe (non-blocking), -1 when not running.
  int OutputDescriptor() const { return output_; }
  // Reads what the pipe holds now; true once the output has ended.
  bool ReadAvailable();
  // Waits for the program to end and gives its exit status (-1 when it did
  // not exit normally) and everything it printed.
  int Finish(std::string& output);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string collected_;
};

// Whether an executable `name` lies in one of the folders of PATH.
bool FindOnPath(const std::string& name);

}  // namespace platform
