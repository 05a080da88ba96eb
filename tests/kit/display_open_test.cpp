// The kit's wait for the X server is bounded: a server that takes the
// connection and never answers, or one that refuses it, leaves the program
// without a display instead of holding it for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/silent_display_port.h"
#include "kit/window/x11_display.h"

namespace {

using std::chrono::milliseconds;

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
