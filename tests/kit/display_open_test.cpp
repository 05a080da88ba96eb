// The kit's wait for the X server is bounded: a server that takes the
// connection and never answers, or one that refuses it, leaves the program
// without a display instead of holding it for ever.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit/window/x11_display.h"

namespace {

using std::chrono::milliseconds;

// A port of 127.0.0.1 where X display number() would be served (6000 + n):
// listening without ever answering (the kernel still completes connections)
// or, when not listening, refusing every connection.
class SilentDisplayPort {
 public:
  explicit SilentDisplayPort(bool listening) {
    for (int number = 60; number < 200 && number_ < 0; ++number) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          (!listening || listen(fd_, 4) == 0)) {
        number_ = number;
      } else {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentDisplayPort() {
    if (fd_ >= 0) close(fd_);
  }
  int number() const { return number_; }

 private:
  int fd_ = -1;
  int number_ = -1;
};

TEST(DisplayOpen, AServerThatNeverAnswersOrRefusesGivesNoDisplayWithinTheLimit) {
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "never answers" : "refuses");
    const SilentDisplayPort port(listening);
    ASSERT_GE(port.number(), 0) << "no free port for a display";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kit::OpenDisplayWithin("127.0.0.1:" + std::to_string(port.number()), milliseconds(300)), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the wait is bounded";
  }
}

}  // namespace
