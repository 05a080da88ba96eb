#pragma once

#include <string>

// A port of 127.0.0.1 where X display number() would be served (6000 + n):
// listening without ever answering (the kernel still completes connections)
// or, when not listening, refusing every connection. For the tests of a
// display that never answers.
class SilentDisplayPort {
 public:
  explicit SilentDisplayPort(bool listening);
  ~SilentDisplayPort();
  SilentDisplayPort(const SilentDisplayPort&) = delete;
  SilentDisplayPort& operator=(const SilentDisplayPort&) = delete;

  // -1 when no port was free.
  int number() const { return number_; }
  // The DISPLAY setting that names it; empty when no port was free.
  std::string Setting() const { return number_ < 0 ? "" : "DISPLAY=127.0.0.1:" + std::to_string(number_); }

 private:
  int fd_ = -1;
  int number_ = -1;
};
