#pragma once

// Windows whose procedure is a std::function, for tests of the message layer
// and of what is built on it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/message_queue.h"

namespace test_support {

using Handler = std::function<platform::LResult(platform::WindowHandle, platform::MessageId, platform::WParam,
                                                platform::LParam)>;

// Owns the windows it makes; destroys the live ones and drains the calling
// thread's queue when it goes away, so each test leaves the thread clean.
class TestWindows {
 public:
  TestWindows();
  ~TestWindows();

  // handler null: every message goes to the default procedure.
  platform::WindowHandle Make(Handler handler = {});

  // Handles every message that is there now (also due timers) and returns
  // how many there were; stops at a quit message.
  int Pump();

 private:
  std::vector<platform::WindowHandle> windows_;
  std::vector<std::unique_ptr<Handler>> handlers_;
};

// Empties the calling thread's queue, quit request included.
void DrainQueue();

}  // namespace test_support
