#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program started by a test, with its stdout on a pipe. The destructor
// kills and reaps it when the test did not.
class ChildProgram {
 public:
  // `environment` entries ("NAME=value") are added to the test's own.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const std::string& working_folder = "");
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The next line of stdout (without its line feed); nullopt at the end of
  // the output or when none came within `wait`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
  void Signal(int signal_number) const;
  // The exit status, or nullopt when the program neither exited nor died
  // within `wait` (or died of a signal).
  std::optional<int> WaitExit(std::chrono::milliseconds wait);

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

// The port of a "listening 127.0.0.1:PORT" line, or 0.
int PortOfListeningLine(const std::string& line);
