/*
 * Tests the first-frame signal. ParseFirstFrameDescriptor takes only a plain decimal descriptor
 * number that fits an int and is above the standard streams. WriteFirstFrameLine writes "first
 * frame\n" to a pipe and then closes it. It refuses a descriptor that is no pipe, leaving it open
 * and untouched. It returns false without ending the program when the pipe's reader has gone.
 */
#include "kit/window/first_frame_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// Loops until read gives 0 (end of pipe) or -1, so it returns only once every write end is closed
// and would block while one is open.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[64];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(FirstFrameSignal, OnlyPlainDescriptorNumbersAboveTheStandardStreamsAreTaken) {
  const struct {
    const char* text;
    // An empty optional means the text is refused.
    std::optional<int> fd;
  } cases[] = {
      {"3", 3},          {"17", 17},         {"2147483647", 2147483647},
      {"0", {}},         {"1", {}},          {"2", {}},  // never standard output or error
      {"", {}},          {"abc", {}},        {"5x", {}},  {" 5", {}}, {"+5", {}}, {"-5", {}},
      {"2147483648", {}}, {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::ParseFirstFrameDescriptor(c.text), c.fd) << '"' << c.text << '"';
  }
  EXPECT_EQ(kit::ParseFirstFrameDescriptor(nullptr), std::nullopt);
}

TEST(FirstFrameSignal, APipeGetsOneLineAndIsClosedAfterIt) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_TRUE(kit::WriteFirstFrameLine(ends[1]));
  EXPECT_EQ(fcntl(ends[1], F_GETFD), -1) << "the write end is closed, so started programs cannot inherit it";
  EXPECT_EQ(ReadToEnd(ends[0]), "first frame\n");  // and then the end of the pipe
  close(ends[0]);
}

TEST(FirstFrameSignal, ADescriptorThatIsNoPipeIsLeftAlone) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  // A temporary file is a regular file, not a pipe, so the write is refused.
  EXPECT_FALSE(kit::WriteFirstFrameLine(fd));
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "a number reused for a file stays open";
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0) << "and nothing is written into it";
  std::fclose(file);
}

TEST(FirstFrameSignal, AReaderThatHasGoneEndsOnlyTheWrite) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  // With SIGPIPE at its default action, the program would end here.
  EXPECT_FALSE(kit::WriteFirstFrameLine(ends[1]));
  // The descriptor is closed even though the write failed.
  EXPECT_EQ(fcntl(ends[1], F_GETFD), -1);
}

}  // namespace
