/*
 * Checks small platform helpers against the running process and against their test seams: the
 * executable path and its split into folder and file name, process and thread ids, the
 * debug-output sink, privilege enabling with its override and environment deny list, and the
 * version stamped into the built binary. Each test that installs a seam or sets a variable undoes
 * it before it ends, because later tests in the same process read the same process-wide state.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "platform/executable_path.h"
#include "platform/file_version.h"
#include "platform/privileges.h"
#include "platform/process_ids.h"
#include "platform/version_numbers.h"

namespace {

TEST(ExecutablePathTest, ReportsTheRunningProgramAndHonoursTheSeam) {
  std::string real = platform::ExecutablePath();
  ASSERT_FALSE(real.empty());
  // The file name is everything after the last slash, so the folder plus "/" plus the name must
  // rebuild the full path exactly.
  EXPECT_EQ(real.substr(real.rfind('/') + 1), platform::ExecutableFileName());
  EXPECT_EQ(platform::ExecutableDir() + "/" + platform::ExecutableFileName(), real);

  // The seam replaces the path that ExecutableDir and ExecutableFileName split, so both follow it
  // without touching the real binary.
  platform::SetExecutablePathForTesting("/tmp/somewhere/prog");
  EXPECT_EQ(platform::ExecutableDir(), "/tmp/somewhere");
  EXPECT_EQ(platform::ExecutableFileName(), "prog");
  // An empty path clears the seam, and ExecutablePath must again report the real program.
  platform::SetExecutablePathForTesting("");
  EXPECT_EQ(platform::ExecutablePath(), real);
}

TEST(ProcessIdsTest, ThreadIdsDifferAcrossThreads) {
  EXPECT_EQ(platform::CurrentProcessId(), static_cast<int>(getpid()));
  int main_id = platform::CurrentThreadId();
  // The main thread's id equals the process id, so CurrentThreadId has to give the kernel's thread
  // id.
  EXPECT_EQ(main_id, platform::CurrentProcessId());  // the main thread's id is the process id
  int other_id = 0;
  // Joining before the comparison makes the thread's write to other_id complete and visible here.
  std::thread([&] { other_id = platform::CurrentThreadId(); }).join();
  EXPECT_NE(other_id, main_id);
}

TEST(DebugOutputTest, SinkCapturesText) {
  std::string captured;
  platform::SetDebugOutputSinkForTesting([&](std::string_view text) { captured += text; });
  platform::WriteDebugOutput("hello ");
  platform::WriteDebugOutput("world");
  // The sink is cleared before the check, so no later debug output reaches a lambda whose captured
  // string is gone.
  platform::SetDebugOutputSinkForTesting(nullptr);
  EXPECT_EQ(captured, "hello world");
}

TEST(PrivilegesTest, GlobalObjectsPrivilegeHeldUnlessDenied) {
  EXPECT_TRUE(platform::EnableProcessPrivilege("SeCreateGlobalPrivilege"));
  EXPECT_FALSE(platform::EnableProcessPrivilege("SeNoSuchPrivilege"));
  platform::SetPrivilegeHeldForTesting("SeCreateGlobalPrivilege", false);
  EXPECT_FALSE(platform::EnableProcessPrivilege("SeCreateGlobalPrivilege"));
  platform::SetPrivilegeHeldForTesting("SeCreateGlobalPrivilege", true);

  // The privilege named second in the comma-separated list is refused even though the override
  // says it is held.
  setenv("ORBWELD_DENIED_PRIVILEGES", "SeOther,SeCreateGlobalPrivilege", 1);
  EXPECT_FALSE(platform::EnableProcessPrivilege("SeCreateGlobalPrivilege"));
  unsetenv("ORBWELD_DENIED_PRIVILEGES");
}

TEST(FileVersionTest, OwnBinaryCarriesTheBuildVersion) {
  platform::FileVersion own = platform::OwnVersion();
  // The expected parts come from the build's version macros, so the binary's stamp must match what
  // it was built with.
  EXPECT_EQ(own.major, ORBWELD_VERSION_MAJOR);
  EXPECT_EQ(own.revision, ORBWELD_VERSION_REVISION);

  platform::FileVersion read;
  ASSERT_TRUE(platform::ReadFileVersion(platform::ExecutablePath(), &read));
  EXPECT_EQ(read.major, own.major);
  EXPECT_EQ(read.minor, own.minor);
  EXPECT_EQ(read.build, own.build);
  EXPECT_EQ(read.revision, own.revision);

  EXPECT_FALSE(platform::ReadFileVersion("/bin/sh", &read));  // an ELF file without one
  EXPECT_FALSE(platform::ReadFileVersion("/etc/hostname", &read));
  EXPECT_FALSE(platform::ReadFileVersion("/nonexistent", &read));
}

}  // namespace
