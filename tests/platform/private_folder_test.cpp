/*
 * Tests UserRuntimeFolderBelow, which picks a folder for a user's runtime files. XDG_RUNTIME_DIR
 * wins when set. Otherwise it uses "orbweld-downloader-<uid>" in a shared sticky folder, but only
 * if that is a real directory of the user's with mode 0700 or can be made so. Failing that it
 * falls back to "orbweld-downloader" under XDG_CACHE_HOME or HOME/.cache. ScopedEnvironment
 * restores every variable the fixture or a test changes, and the last test runs the check as
 * another user in a forked child when run as root.
 */
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/temp_folder.h"
#include "platform/named_mutex.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // "nobody"

// Sets or unsets a variable, with nullptr meaning unset, and puts the old value back when it goes
// out of scope. Copying is deleted so the restore runs once. name_ is kept only as a pointer, so
// the string it points to must outlive the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  // Empty means the variable was absent, so the destructor unsets it instead of setting it to an
  // empty string.
  std::optional<std::string> old_;
};

mode_t ModeOf(const std::string& path) {
  struct stat status;
  // lstat reports a symlink itself rather than its target, and the mask keeps permission, setuid,
  // setgid and sticky bits. A missing path gives 0, so a case that leaves nothing behind compares
  // equal to 0.
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A shared folder like /tmp (everyone may write, only owners remove) and a
// home whose cache folder is the fallback.
class RuntimeFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
    fs::create_directories(shared_);
    // 01777 lets everyone create entries, while the sticky bit lets only an entry's owner remove
    // or rename it.
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
  }

  std::string Candidate(uid_t uid) const { return shared_ + "/orbweld-downloader-" + std::to_string(uid); }

  TempFolder temp_;
  // These rely on temp_ being declared first, since members are built in declaration order, and
  // the environment guards are destroyed before temp_.
  const std::string shared_ = temp_.Path("tmp");
  const std::string cache_ = temp_.Path("home/.cache");
  ScopedEnvironment no_runtime_{"XDG_RUNTIME_DIR", nullptr};
  // With HOME here and XDG_CACHE_HOME unset, the fallback folder is
  // temp/home/.cache/orbweld-downloader.
  ScopedEnvironment home_{"HOME", temp_.Path("home").c_str()};
  ScopedEnvironment no_cache_{"XDG_CACHE_HOME", nullptr};
};

TEST_F(RuntimeFolderTest, SharedFolderIsUsedOnlyWhenPrivateToTheUser) {
  const std::string elsewhere = temp_.Path("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::function<void(const std::string& candidate)> prepare;
    bool shared_used;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"missing, made now", [](const std::string&) {}, true},
      {"made before by the user", [](const std::string& c) { mkdir(c.c_str(), 0700); }, true},
      {"open to others", [](const std::string& c) { mkdir(c.c_str(), 0755); }, false},
      {"group may enter", [](const std::string& c) { mkdir(c.c_str(), 0710); chmod(c.c_str(), 0710); }, false},
      {"link to a private folder", [&](const std::string& c) { symlink(elsewhere.c_str(), c.c_str()); }, false},
      {"dangling link", [&](const std::string& c) { symlink((elsewhere + "/none").c_str(), c.c_str()); }, false},
      {"a file", [](const std::string& c) { close(creat(c.c_str(), 0700)); }, false},
      {"owned by another user",
       [](const std::string& c) {
         mkdir(c.c_str(), 0700);
         ASSERT_EQ(chown(c.c_str(), kOtherUser, kOtherUser), 0);
       },
       false, true},
  };
  const std::string candidate = Candidate(getuid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;  // only root can give a folder away
    // Each case starts with neither the candidate nor the cache folder, so one case's result
    // cannot satisfy the next.
    fs::remove_all(candidate);
    fs::remove_all(cache_);
    c.prepare(candidate);
    const mode_t mode_before = ModeOf(candidate);

    const std::string chosen = platform::UserRuntimeFolderBelow(shared_);
    if (c.shared_used) {
      EXPECT_EQ(chosen, candidate);
      EXPECT_EQ(ModeOf(candidate), 0700u);
    } else {
      EXPECT_EQ(chosen, cache_ + "/orbweld-downloader");
      EXPECT_TRUE(platform::IsPrivateFolder(chosen));
      EXPECT_EQ(ModeOf(candidate), mode_before);  // someone else's folder is left as it is
    }
  }
  // The link's target keeps mode 0700, so no chmod was made through the link.
  EXPECT_EQ(ModeOf(elsewhere), 0700u);
}

TEST_F(RuntimeFolderTest, RuntimeAndCacheFoldersOfTheEnvironmentWin) {
  const std::string cache_home = temp_.Path("xdg-cache");
  ScopedEnvironment cache("XDG_CACHE_HOME", cache_home.c_str());
  ASSERT_EQ(mkdir(Candidate(getuid()).c_str(), 0777), 0);
  // The chmod sets exactly 0777, which the umask would block on mkdir; such a candidate is
  // rejected, so the result shows XDG_CACHE_HOME taking the place of HOME/.cache.
  ASSERT_EQ(chmod(Candidate(getuid()).c_str(), 0777), 0);
  EXPECT_EQ(platform::UserRuntimeFolderBelow(shared_), cache_home + "/orbweld-downloader");

  ScopedEnvironment runtime("XDG_RUNTIME_DIR", temp_.Path("run").c_str());
  // XDG_RUNTIME_DIR comes back as given, ahead of both the shared folder and the cache.
  EXPECT_EQ(platform::UserRuntimeFolderBelow(shared_), temp_.Path("run"));
}

// The attack itself: another user prepares the victim's folder in the shared
// place. The victim (a child that gives up root) must still take its lock in a
// folder of its own, and the other user's folder must stay unused.
TEST_F(RuntimeFolderTest, AFolderPreparedByAnotherUserDoesNotHoldTheVictimsLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  // The candidate bears the other user's uid, but since only root reaches here, its owner is root
  // and not that user.
  ASSERT_EQ(mkdir(Candidate(kOtherUser).c_str(), 0700), 0);  // prepared by root for "nobody"
  fs::create_directories(temp_.Path("home"));
  // The child's HOME must be writable by it, so it can create the .cache fallback.
  ASSERT_EQ(chown(temp_.Path("home").c_str(), kOtherUser, kOtherUser), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Group comes first because once setuid drops root, setgid would be refused; exit codes 2, 3
    // and 4 tell which step failed.
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
    const std::string folder = platform::UserRuntimeFolderBelow(shared_);
    if (folder != cache_ + "/orbweld-downloader") _exit(3);
    const int lock = open((folder + "/victim.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    _exit(lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The prepared folder stays empty, so the child put no lock file in it.
  EXPECT_TRUE(fs::is_empty(Candidate(kOtherUser)));
  EXPECT_TRUE(fs::exists(cache_ + "/orbweld-downloader"));
}

}  // namespace
