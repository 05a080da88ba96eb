/*
 * Spawns a probe program that crashes on purpose and writes a minidump, then checks both the
 * probe's result file and the dump itself. Summarise reads only the header and the stream
 * directory, little-endian through Le, to pull out the thread count and the process id. The two
 * cases differ only in how long the crashing process waits for its helper, which decides how many
 * threads the dump holds and how the helper ends.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "platform/crash/dump_helper.h"
#include "platform/crash/minidump_format.h"

// environ is handed to posix_spawn so the probe inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace md = platform::minidump;

// The few fields of a dump these tests look at.
struct DumpSummary {
  bool valid = false;
  uint32_t threads = 0;
  uint32_t process_id = 0;
};

// Builds a little-endian number of width bytes at offset at: the loop starts at the highest byte
// and shifts each lower one in, so bytes 01 02 with width 2 give 0x0201. bytes.at throws if the
// dump is shorter than the field.
uint64_t Le(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

DumpSummary Summarise(const std::string& bytes) {
  DumpSummary summary;
  // A file too short for a header or without the signature yields valid false with zero counts.
  if (bytes.size() < md::kHeaderSize || Le(bytes, 0, 4) != md::kSignature) return summary;
  uint32_t streams = static_cast<uint32_t>(Le(bytes, 8, 4));
  uint32_t directory = static_cast<uint32_t>(Le(bytes, 12, 4));
  for (uint32_t i = 0; i < streams; ++i) {
    // Each directory entry holds the stream type first and the stream's offset eight bytes in.
    size_t entry = directory + i * md::kDirectoryEntrySize;
    uint32_t type = static_cast<uint32_t>(Le(bytes, entry, 4));
    uint32_t rva = static_cast<uint32_t>(Le(bytes, entry + 8, 4));
    if (type == md::kThreadListStream) summary.threads = static_cast<uint32_t>(Le(bytes, rva, 4));
    // The process id sits eight bytes into the misc-info stream.
    if (type == md::kMiscInfoStream) summary.process_id = static_cast<uint32_t>(Le(bytes, rva + 8, 4));
  }
  summary.valid = true;
  return summary;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct WaitCase {
  const char* what;
  int helper_wait_ms;
  platform::DumpHelperEnd end;
  uint32_t threads;
};

// A helper that finishes in time writes both threads; one given no time is
// stopped, and the crashing thread then writes itself alone over whatever
// the helper had begun. Either way a complete dump of the right process.
TEST(MinidumpWriterTest, HelperInTimeOrStoppedWhenTimeRunsOut) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "crash tests do not run under ThreadSanitizer";
#endif
  const WaitCase cases[] = {
      {"in time", 5000, platform::DumpHelperEnd::kWritten, 2},
      {"no time", 0, platform::DumpHelperEnd::kTimedOut, 1},
  };
  const TempFolder temp;
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dump = fs::path(temp.path()) / (std::to_string(c.helper_wait_ms) + ".dmp");
    std::string probe = std::string(ORBWELD_TEST_TOOLS_DIR) + "/crash_dump_probe";
    std::string dump_text = dump.string();
    std::string wait_text = std::to_string(c.helper_wait_ms);
    std::vector<char*> argv = {probe.data(), dump_text.data(), wait_text.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, probe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The probe must end by its own SIGSEGV rather than by exiting, so the dump comes from a real
    // crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::istringstream result(ReadAll(dump_text + ".result"));
    int written = 0, end = -1, detail = 0;
    size_t thread_count = 0;
    // The result file holds four whitespace-separated integers: whether the dump was written, the
    // thread count, how the helper ended, and a detail value this test leaves unchecked.
    result >> written >> thread_count >> end >> detail;
    EXPECT_EQ(written, 1);
    EXPECT_EQ(thread_count, c.threads);
    EXPECT_EQ(end, static_cast<int>(c.end));

    DumpSummary summary = Summarise(ReadAll(dump));
    EXPECT_TRUE(summary.valid);
    EXPECT_EQ(summary.threads, c.threads);
    // The dump must name the spawned child, not this test process.
    EXPECT_EQ(summary.process_id, static_cast<uint32_t>(child));
  }
}

}  // namespace
