/*
 * Tests StartDetachedProcess and IsRegularFileInsideFolder. StartDetachedProcess runs a program
 * with an exact argument vector in a given working folder and returns 0 or an errno value. A
 * generated shell script records its working folder and arguments, so the test sees exactly what
 * the child received. A /proc scan then counts unreaped children to show the started process was
 * collected.
 */
#include "platform/process_start.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A program that writes its arguments (one per line) and its working folder
// into `record`, then ends.
void WriteRecordingScript(const std::string& path, const std::string& record) {
  // The script writes to "record.part" and then renames it, so a reader that sees "record" never
  // finds it half written.
  std::ofstream out(path);
  out << "#!/bin/sh\n"
      << "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << record << ".part'\n"
      << "mv '" << record << ".part' '" << record << "'\n";
  out.close();
  chmod(path.c_str(), 0755);
}

std::string WaitForFile(const std::string& path) {
  // Polls every 10 ms for up to 500 tries, about five seconds, before reading.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ReadFileBytes(path);
}

// Children of this process that have ended and were not collected.
int CountZombieChildren() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (dirent* entry = readdir(proc)) {
    // /proc also holds entries that are not processes, such as "." or "self"; a missing stat fails
    // getline and is skipped.
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name sits in parentheses and may itself contain spaces or ')', so fields are
    // read after the last ')'. For "12 (a) b) Z 40 ...", state is 'Z' and parent is 40.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

}  // namespace

TEST(ProcessStart, RunsTheProgramWithItsArgumentsAsTheyStandInTheGivenFolderAndReapsIt) {
  TempFolder temp;
  const std::string program = temp.Path("launcher with blank");
  WriteRecordingScript(program, temp.Path("record"));
  fs::create_directories(temp.Path("work dir"));
  // Characters a shell would act on reach the program unchanged.
  const std::vector<std::string> argv{program, "-i", "a b", "$HOME", "x;touch pwned", "\"q\"", ""};
  ASSERT_EQ(platform::StartDetachedProcess(program, argv, temp.Path("work dir")), 0);
  EXPECT_EQ(WaitForFile(temp.Path("record")),
            temp.Path("work dir") + "\n-i\na b\n$HOME\nx;touch pwned\n\"q\"\n\n");
  // A file named "pwned" in the current folder would appear only if a shell had split the argument
  // at ';'.
  EXPECT_FALSE(fs::exists("pwned"));
  // The pause gives the child time to end and be collected before zombies are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CountZombieChildren(), 0);
}

TEST(ProcessStart, AFailedStartGivesTheSystemError) {
  TempFolder temp;
  temp.WriteFile("plain", "not a program");
  WriteRecordingScript(temp.Path("script"), temp.Path("record"));
  // Each row pairs a start with its expected errno. A plain file without execute permission and a
  // directory both give EACCES, while a runnable script with a missing working folder gives ENOENT
  // from the folder change.
  const struct {
    std::string program;
    std::string folder;
    int error;
  } rows[] = {
      {temp.Path("missing"), "", ENOENT},
      {temp.Path("plain"), "", EACCES},
      {temp.path(), "", EACCES},
      {temp.Path("script"), temp.Path("no such folder"), ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program + " in " + row.folder);
    EXPECT_EQ(platform::StartDetachedProcess(row.program, {row.program}, row.folder), row.error);
  }
  EXPECT_EQ(platform::StartDetachedProcess("", {"x"}, ""), EINVAL);
  // No row ever ran the script, including the one whose working folder was missing.
  EXPECT_FALSE(fs::exists(temp.Path("record")));
}

// A path counts only if it is a regular file reached without symlinks, whose resolved location
// lies under the folder by whole path components; empty inputs, directories and missing files
// never count.
TEST(ProcessStart, OnlyARegularFileInsideTheFolderCounts) {
  TempFolder temp;
  TempFolder outside;
  temp.WriteFile("game/launcher", "x");
  temp.WriteFile("game/sub/launcher", "x");
  outside.WriteFile("evil", "x");
  fs::create_symlink(temp.Path("game/launcher"), temp.Path("game/link"));
  fs::create_symlink(outside.path(), temp.Path("game/linked_folder"));
  fs::create_directories(temp.Path("game/folder"));
  temp.WriteFile("gameplus/launcher", "x");
  const std::string game = temp.Path("game");
  const struct {
    std::string path;
    std::string folder;
    bool inside;
  } rows[] = {
      {game + "/launcher", game, true},
      {game + "/sub/launcher", game, true},
      {game + "/launcher", game + "/", true},
      {game + "/link", game, false},                    // a link, even to a file inside
      {game + "/linked_folder/evil", game, false},      // through a linked folder to outside
      {game + "/../gameplus/launcher", game, false},
      {temp.Path("gameplus/launcher"), game, false},    // a name that only begins like the folder
      {game + "/folder", game, false},
      {game + "/missing", game, false},
      {"", game, false},
      {game + "/launcher", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + " in " + row.folder);
    EXPECT_EQ(platform::IsRegularFileInsideFolder(row.path, row.folder), row.inside);
  }
}
