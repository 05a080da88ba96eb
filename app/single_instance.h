#pragma once

#include <memory>
#include <string>

#include "platform/named_mutex.h"

namespace app {

// Holds the program's single-instance mutex for the run. When it cannot be
// made at all the program runs as the first instance.
class SingleInstance {
 public:
  SingleInstance();
  bool AnotherInstanceRuns() const { return another_runs_; }
  // Releases the mutex before the run's end.
  void Release() { mutex_.reset(); }

 private:
  std::unique_ptr<platform::NamedMutex> mutex_;
  bool another_runs_ = false;
};

// Shows the running instance's top-level window captioned `caption` and brings
// it to the front; false when no such window can be found (also when there is
// no display).
bool BringRunningInstanceForward(const std::string& caption);

}  // namespace app
