/*
 * Checks platform::WriteAll against a pipe far smaller than its text, and against descriptors that
 * take no more bytes. In the first test this thread writes 4 MiB while a reader thread sends it
 * SIGUSR1 twenty times, reading once after each signal, then drains the pipe until the write end
 * is closed. The second test expects a false result with the failing write's errno: ENOSPC from
 * /dev/full and EPIPE from a pipe with no reader.
 */
#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Does nothing on purpose: a handler that is installed, unlike SIG_IGN, makes a blocked write
// return early.
void IgnoreSignal(int) {}

// A pipe holds far less than the text, so the writer blocks, is interrupted
// by signals (installed without SA_RESTART) and gets short writes; every byte
// must still arrive once and in order.
TEST(WriteAllTest, InterruptedAndShortWritesStillDeliverEveryByte) {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text(4 << 20, '\0');
  // The pattern shifts with each 4096-byte block, so a block sent twice or skipped no longer
  // matches: byte 0 is 0, but byte 4096 is (28672 + 1) mod 256 = 1.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 4096);

  // Taken before the reader starts, so the reader signals this thread, the one inside WriteAll.
  const pthread_t writer_thread = pthread_self();
  std::atomic<bool> done{false};
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pthread_kill(writer_thread, SIGUSR1);
      const ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got > 0) received.append(chunk, static_cast<size_t>(got));
    }
    // Ends only when read returns 0, which needs the write end to be closed below.
    while (true) {
      const ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      received.append(chunk, static_cast<size_t>(got));
    }
    done = true;
  });
  EXPECT_TRUE(platform::WriteAll(ends[1], text));
  // The reader's drain loop waits for this close, so the join must come after it.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(done);
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
}

TEST(WriteAllTest, ADescriptorThatTakesNothingMoreFailsWithItsReason) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // Cleared so that ENOSPC can only come from WriteAll's own failed write.
  errno = 0;
  EXPECT_FALSE(platform::WriteAll(full, "x"));
  EXPECT_EQ(errno, ENOSPC);
  close(full);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  // Ignored so the write gets EPIPE instead of the signal ending the test process.
  sigaction(SIGPIPE, &ignore, &previous);
  EXPECT_FALSE(platform::WriteAll(ends[1], "x"));
  EXPECT_EQ(errno, EPIPE);
  sigaction(SIGPIPE, &previous, nullptr);
  close(ends[1]);

  EXPECT_TRUE(platform::WriteAll(-1, ""));  // nothing to write, nothing to fail
}

}  // namespace
