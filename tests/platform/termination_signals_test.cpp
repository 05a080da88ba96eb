#include "platform/termination_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/process_ids.h"
#include "platform/support/message_test_window.h"

namespace platform {
namespace {

using test_support::TestWindows;

constexpr MessageId kSignalMessage = kUserMessage + 40;
constexpr WParam kDeadlineTimer = 1;

void MarkerHandler(int) {}

// Gives SIGINT and SIGTERM their default actions for one test and puts back
// what they were before, so no test leaves a handler of its own behind.
class ScopedSignalActions {
 public:
  ScopedSignalActions() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], nullptr, &saved_[i]);
      Set(kSignals[i], SIG_DFL);
    }
  }
  ~ScopedSignalActions() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  static void Set(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
  static void (*Current(int signal_number))(int) {
    struct sigaction action = {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
  }

 private:
  static constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};
  std::array<struct sigaction, 2> saved_ = {};
};

class TerminationSignalsTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = windows_.Make([this](WindowHandle w, MessageId m, WParam wp, LParam lp) -> LResult {
      if (m == kSignalMessage) received_.push_back({static_cast<int>(wp), CurrentThreadId()});
      if (m == kTimerMessage && wp == kDeadlineTimer) timed_out_ = true;
      return DefaultWindowProcedure(w, m, wp, lp);
    });
  }

  // Runs this thread's loop until `count` signal messages came, or 5 s passed.
  void WaitForMessages(size_t count) {
    SetTimer(window_, kDeadlineTimer, 5000);
    Message message;
    while (received_.size() < count && !timed_out_ && GetMessage(message) != 0) DispatchMessage(message);
    KillTimer(window_, kDeadlineTimer);
  }

  struct Received {
    int signal_number;
    int thread_id;
  };

  ScopedSignalActions actions_;
  TestWindows windows_;
  WindowHandle window_ = nullptr;
  std::vector<Received> received_;
  bool timed_out_ = false;
};

TEST_F(TerminationSignalsTest, EachSignalBecomesAMessageHandledOnTheStartingThread) {
  auto watch = TerminationSignalWatch::Start(window_, kSignalMessage);
  ASSERT_TRUE(watch);
  EXPECT_TRUE(watch->Watches(SIGINT));
  EXPECT_TRUE(watch->Watches(SIGTERM));
  EXPECT_FALSE(watch->Watches(SIGHUP));

  // The system picks any thread of the process for a signal sent to it; one
  // aimed at another thread must still end up on the loop's thread.
  std::thread other([] {
    pthread_kill(pthread_self(), SIGINT);
  });
  other.join();
  raise(SIGTERM);
  WaitForMessages(2);

  ASSERT_EQ(received_.size(), 2u) << "timed out: " << timed_out_;
  EXPECT_EQ(received_[0].signal_number, SIGINT);
  EXPECT_EQ(received_[1].signal_number, SIGTERM);
  for (const Received& r : received_) EXPECT_EQ(r.thread_id, CurrentThreadId());
}

TEST_F(TerminationSignalsTest, AnInheritedIgnoreStaysAndTheOldActionsComeBack) {
  ScopedSignalActions::Set(SIGINT, SIG_IGN);
  ScopedSignalActions::Set(SIGTERM, MarkerHandler);
  {
    auto watch = TerminationSignalWatch::Start(window_, kSignalMessage);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->Watches(SIGINT));
    EXPECT_TRUE(watch->Watches(SIGTERM));
    raise(SIGINT);  // ignored: neither a message nor the end of this process
    raise(SIGTERM);
    WaitForMessages(1);
    windows_.Pump();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].signal_number, SIGTERM);
  }
  EXPECT_EQ(ScopedSignalActions::Current(SIGINT), SIG_IGN);
  EXPECT_EQ(ScopedSignalActions::Current(SIGTERM), &MarkerHandler);
}

TEST_F(TerminationSignalsTest, OneWatchAtATimeOnTheWindowsOwnThread) {
  EXPECT_FALSE(TerminationSignalWatch::Start(nullptr, kSignalMessage));
  bool refused_elsewhere = false;
  std::thread other([&] { refused_elsewhere = TerminationSignalWatch::Start(window_, kSignalMessage) == nullptr; });
  other.join();
  EXPECT_TRUE(refused_elsewhere) << "the window belongs to another thread";

  auto first = TerminationSignalWatch::Start(window_, kSignalMessage);
  ASSERT_TRUE(first);
  EXPECT_FALSE(TerminationSignalWatch::Start(window_, kSignalMessage));

  // A signal the first watch never delivered is not the next watch's.
  raise(SIGTERM);
  first.reset();
  auto second = TerminationSignalWatch::Start(window_, kSignalMessage);
  ASSERT_TRUE(second);
  windows_.Pump();
  EXPECT_TRUE(received_.empty());

  raise(SIGINT);
  WaitForMessages(1);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].signal_number, SIGINT);
}

// A run that a signal ended: every exit step runs first (the log's closing
// is one), then the parent sees the signal, even one inherited as ignored.
// Taken back with 0, the process exits with its status as usual.
TEST(EndBySignalAfterExit, EndsTheProcessByTheSignalAfterEveryExitStep) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          signal(signal_number, SIG_IGN);
          std::atexit([] { std::fputs("the exit steps ran\n", stderr); });
          EndBySignalAfterExit(signal_number);
          std::exit(0);
        },
        testing::KilledBySignal(signal_number), "the exit steps ran");
  }
  EXPECT_EXIT(
      {
        EndBySignalAfterExit(SIGTERM);
        EndBySignalAfterExit(0);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(TerminationSignalName(SIGINT), "SIGINT");
  EXPECT_EQ(TerminationSignalName(SIGTERM), "SIGTERM");
}

}  // namespace
}  // namespace platform
