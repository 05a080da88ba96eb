// The install phase of the engine module as the program uses it: what a
// failed, stopped or killed install leaves for the next session, and links
// someone placed in the folders the engine writes to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "engine/engine_error_codes.h"
#include "engine/file_downloader.h"
#include "engine/file_list.h"
#include "engine/support/engine_harness.h"
#include "engine/support/test_publisher.h"
#include "engine/verified_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PallixSkiffet::SessionResult;

TestPublisher::File Plain(std::string path, std::string content) {
  TestPublisher::File file;
  file.name = std::move(path);
  file.content = std::move(content);
  return file;
}

TestPublisher::File Compressed(std::string path, std::string content) {
  TestPublisher::File file = Plain(std::move(path), std::move(content));
  file.compressed = true;
  return file;
}

TestPublisher::File Launcher(std::string path, std::string content) {
  TestPublisher::File file = Plain(std::move(path), std::move(content));
  file.launcher = true;
  return file;
}

bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

class EngineInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.ok()) << "module " << ORBWELD_ENGINE_MODULE;
    const std::u16string folder(engine_folder_.path().begin(), engine_folder_.path().end());
    ASSERT_NE(engine_->SetPath(folder.c_str()), 0);
  }

  void Add(const TestPublisher::File& file) {
    publisher_.Add(file);
    files_.push_back(file);
  }

  // Runs one session to its end.
  SessionResult RunSession(const std::string& script = "") {
    RecordingSink sink;
    const int32_t id = Start(sink, script);
    const auto result = sink.WaitForResult(60s);
    engine_->DestroySession(id);
    EXPECT_TRUE(result.has_value()) << "no result";
    return result.value_or(SessionResult{});
  }

  int32_t Start(RecordingSink& sink, const std::string& script = "") {
    const auto params = MakeParams(install_.path(), publisher_.RepoUrl(), script);
    const int32_t id = engine_->CreateSession(params.get());
    EXPECT_GT(id, 0);
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    return id;
  }

  std::string InstalledPath(const TestPublisher::File& file) const {
    return install_.Path((file.launcher ? "launcher/" : "") + file.name);
  }

  // Every listed file is installed as a regular file with its bytes, and
  // besides them the install folder holds only `others` (and their folders).
  void ExpectInstalledExactly(const std::set<std::string>& others = {}) const {
    std::set<std::string> expected = others;
    for (const TestPublisher::File& file : files_) {
      const std::string path = InstalledPath(file);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
      EXPECT_TRUE(ReadFileBytes(path) == file.content) << path;
      expected.insert(path.substr(install_.path().size() + 1));
    }
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(install_.path())) {
      if (!fs::is_directory(entry.symlink_status())) {
        found.insert(entry.path().string().substr(install_.path().size() + 1));
      }
    }
    EXPECT_EQ(found, expected);
  }

  // An empty file needs no request.
  void ExpectEachFileFetchedOnce() const {
    for (const TestPublisher::File& file : files_) {
      EXPECT_EQ(publisher_.Requests(file.name), file.content.empty() ? 0 : 1) << file.name;
    }
  }

  // The staging file name of the listed `path` ("<key>" and a suffix).
  std::string StagingName(const std::string& path, const std::string& suffix) const {
    const engine::FileListResult list = engine::ReadRepositoryAnswer(publisher_.Answer());
    for (const engine::FileEntry& entry : list.files) {
      if (entry.path == path) {
        return install_.Path(std::string(".skiffet-staging/") + engine::StagingKey(entry) + suffix);
      }
    }
    ADD_FAILURE() << path << " is not listed";
    return std::string();
  }

  // Writes a verified-file record that names the staging file of `path` as
  // the file `as` is now.
  void RecordVerified(const std::string& path, const std::string& as) const {
    struct stat info {};
    ASSERT_EQ(stat(as.c_str(), &info), 0) << as;
    const std::string name = fs::path(StagingName(path, "")).filename().string();
    const int64_t modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    install_.WriteFile(std::string(".skiffet-staging/") + std::string(engine::kVerifiedRecordName),
                       std::string(engine::kVerifiedRecordHeader) + "\n" + name + " " + std::to_string(info.st_size) +
                           " " + std::to_string(info.st_ino) + " " + std::to_string(modified_ns) + "\n");
  }

  ScopedStateFolder state_;
  TempFolder engine_folder_;
  TempFolder install_;
  TestPublisher publisher_;
  std::vector<TestPublisher::File> files_;
  LoadedEngine engine_;
};

// A folder stands where the last file goes: every file before it is in
// place, and the sessions that follow fetch nothing again, whether the block
// is still there (a stage retry) or was removed (a later run).
TEST_F(EngineInstall, FilesAlreadyInPlaceAreNeverFetchedAgainAfterAFailedInstall) {
  Add(Plain("data/a.bin", PatternBytes(70000, 1)));
  Add(Compressed("data/packed.bin", std::string(300000, 'p') + PatternBytes(500, 2)));
  Add(Plain("empty.txt", ""));
  Add(Launcher("game-launcher", "#!/bin/sh\n"));
  fs::create_directories(install_.Path("launcher/game-launcher"));

  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    const SessionResult result = RunSession();
    EXPECT_EQ(result.result, 2);
    EXPECT_EQ(result.step, 4);
    EXPECT_EQ(result.error_code, engine::kErrorInstallFile);
    EXPECT_TRUE(ReadFileBytes(install_.Path("data/a.bin")) == files_[0].content);
    EXPECT_TRUE(ReadFileBytes(install_.Path("data/packed.bin")) == files_[1].content);
    ExpectEachFileFetchedOnce();
  }

  fs::remove(install_.Path("launcher/game-launcher"));
  const SessionResult result = RunSession();
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(result.error_code, 0);
  ExpectEachFileFetchedOnce();
  ExpectInstalledExactly();
}

// A file changed or replaced since it was moved into place is not the one
// the record describes: it is fetched and installed again.
TEST_F(EngineInstall, AFileChangedSinceItWasPutInPlaceIsInstalledAgain) {
  Add(Plain("changed.bin", PatternBytes(5000, 3)));
  Add(Plain("replaced.bin", PatternBytes(5000, 4)));
  Add(Plain("kept.bin", PatternBytes(5000, 5)));
  Add(Launcher("game-launcher", "#!/bin/sh\n"));
  fs::create_directories(install_.Path("launcher/game-launcher"));
  ASSERT_EQ(RunSession().error_code, engine::kErrorInstallFile);

  {
    // Same size, same inode: only the bytes and the time differ.
    std::FILE* file = std::fopen(install_.Path("changed.bin").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fputc('!', file);
    std::fclose(file);
  }
  install_.WriteFile("replaced.bin.new", PatternBytes(5000, 4));
  fs::rename(install_.Path("replaced.bin.new"), install_.Path("replaced.bin"));
  fs::remove(install_.Path("launcher/game-launcher"));

  EXPECT_EQ(RunSession().result, 0);
  EXPECT_EQ(publisher_.Requests("changed.bin"), 2);
  EXPECT_EQ(publisher_.Requests("replaced.bin"), 2);
  EXPECT_EQ(publisher_.Requests("kept.bin"), 1);
  ExpectInstalledExactly();
}

// A verified file waiting in the staging folder counts as verified only as
// it was hashed: one changed since is hashed again (and found wrong, fetched
// again), an unchanged one is neither fetched nor hashed again.
TEST_F(EngineInstall, AVerifiedFileChangedBeforeItsInstallIsHashedAgain) {
  Add(Plain("a/blocked.bin", PatternBytes(3000, 11)));
  Add(Plain("kept.bin", PatternBytes(70000, 12)));
  Add(Plain("changed.bin", PatternBytes(70000, 13)));
  fs::create_directories(install_.Path("a/blocked.bin"));
  SessionResult result = RunSession();
  ASSERT_EQ(result.error_code, engine::kErrorInstallFile);
  ASSERT_EQ(result.step, 4);
  {
    // Same size and name, other bytes.
    std::FILE* file = std::fopen(StagingName("changed.bin", ".part").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fputc('!', file);
    std::fclose(file);
  }
  fs::remove(install_.Path("a/blocked.bin"));

  result = RunSession();
  EXPECT_EQ(result.error_code, engine::kErrorVerification);
  EXPECT_EQ(result.step, 2);
  EXPECT_EQ(RunSession().result, 0);
  EXPECT_EQ(publisher_.Requests("kept.bin"), 1);
  EXPECT_EQ(publisher_.Requests("changed.bin"), 2);
  EXPECT_EQ(publisher_.Requests("a/blocked.bin"), 1);
  ExpectInstalledExactly();
}

// An older engine renamed each verified file to "<key>.done": such a file is
// taken back and hashed again, not fetched; a wrong one is found out.
TEST_F(EngineInstall, AVerifiedFileOfAnOlderEngineIsHashedAgainNotFetched) {
  const std::string right = PatternBytes(40000, 14), other = PatternBytes(40000, 15);
  Add(Plain("right.bin", right));
  Add(Plain("wrong.bin", PatternBytes(40000, 16)));
  install_.WriteFile(".skiffet-staging/" + fs::path(StagingName("right.bin", ".done")).filename().string(), right);
  install_.WriteFile(".skiffet-staging/" + fs::path(StagingName("wrong.bin", ".done")).filename().string(), other);

  SessionResult result = RunSession();
  EXPECT_EQ(result.error_code, engine::kErrorVerification);
  EXPECT_EQ(result.step, 2);
  EXPECT_EQ(RunSession().result, 0);
  EXPECT_EQ(publisher_.Requests("right.bin"), 0);
  EXPECT_EQ(publisher_.Requests("wrong.bin"), 1);
  ExpectInstalledExactly();
}

// Stop is honoured while a large file is inflated: it ends at once, leaves
// nothing of that file installed and keeps its fetched bytes for later.
TEST_F(EngineInstall, AStopWhileAFileIsInflatedEndsAtOnceAndInstallsNothingOfIt) {
  Add(Compressed("big.bin", std::string(64 << 20, 'z')));
  Add(Plain("after.bin", PatternBytes(1000, 6)));
  RecordingSink sink;
  const int32_t id = Start(sink);
  const std::string inflating = install_.Path(std::string("big.bin") + engine::kInflateSuffix);
  std::error_code error;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!(Exists(inflating) && fs::file_size(inflating, error) > 0) && std::chrono::steady_clock::now() < give_up &&
         !sink.WaitForResult(0ms).has_value()) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(Exists(inflating)) << "the file was never inflated";
  const auto stop_at = std::chrono::steady_clock::now();
  EXPECT_EQ(engine_->StopSession(id), 1);
  // A generous bound against a stop that waits for the whole file; the
  // promise of 50 ms is measured in bench/ (engine_download_bench --stops-inflating).
  EXPECT_LE(std::chrono::steady_clock::now() - stop_at, 500ms);
  EXPECT_FALSE(sink.WaitForResult(0ms).has_value());
  EXPECT_FALSE(Exists(inflating));
  EXPECT_FALSE(Exists(install_.Path("big.bin")));
  EXPECT_FALSE(Exists(install_.Path("after.bin")));
  EXPECT_TRUE(Exists(StagingName("big.bin", ".part")));
  engine_->DestroySession(id);

  EXPECT_EQ(RunSession().result, 0);
  ExpectEachFileFetchedOnce();
  ExpectInstalledExactly();
}

// A process killed at any point of the install phase: the next session moves
// and inflates what is not in place yet, and nothing verified is fetched again.
TEST_F(EngineInstall, AKilledInstallIsCompletedWithoutFetchingAnythingAgain) {
  Add(Plain("a/first.bin", PatternBytes(3000, 7)));
  Add(Compressed("a/big-1.bin", std::string(24 << 20, '1')));
  for (int i = 0; i < 40; ++i) Add(Plain("b/small-" + std::to_string(i), PatternBytes(100 + i, 8 + i)));
  Add(Compressed("c/big-2.bin", std::string(24 << 20, '2')));
  Add(Launcher("game-launcher", PatternBytes(2000, 60)));
  const std::string big_1 = install_.Path(std::string("a/big-1.bin") + engine::kInflateSuffix);
  const std::string big_2 = install_.Path(std::string("c/big-2.bin") + engine::kInflateSuffix);
  const std::function<bool()> kill_points[] = {
      [&] { return Exists(big_1); },                        // inflating the first large file
      [&] { return Exists(install_.Path("b/small-20")); },  // among the small ones, or just after
      [&] { return Exists(big_2); },                        // inflating the second large file
  };
  for (size_t point = 0; point < std::size(kill_points); ++point) {
    SCOPED_TRACE(point);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(ORBWELD_ENGINE_DOWNLOAD_TOOL, ORBWELD_ENGINE_DOWNLOAD_TOOL, install_.path().c_str(),
            publisher_.RepoUrl().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    bool ended = false, reached = false;
    while (!(reached = kill_points[point]()) && std::chrono::steady_clock::now() < give_up) {
      if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(100us);
    }
    if (!ended) {
      kill(child, SIGKILL);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    // A session not killed at its point leaves the next one nothing to show.
    ASSERT_FALSE(ended) << "the session ended before kill point " << point;
    ASSERT_TRUE(reached) << "kill point " << point << " never came";
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  if (Exists(install_.Path(".skiffet-staging"))) {
    const SessionResult result = RunSession();
    EXPECT_EQ(result.result, 0);
  }
  ExpectEachFileFetchedOnce();
  ExpectInstalledExactly();
}

// Links someone else placed where the engine writes (any writable folder, or
// a folder made under a permissive umask) are never followed: the files they
// lead to stay as they were.
TEST_F(EngineInstall, NeverFollowsALinkPlacedWhereItWrites) {
  struct Case {
    const char* name;
    std::function<void(const std::string& victim)> plant;
    int32_t error_code;
    int32_t step;
    // The victim has the listed file's size, so that a check of its size
    // alone would take it for the verified file; else it is shorter, so that
    // a partial file continued through the link would write into it.
    bool listed_size = false;
  };
  const Case cases[] = {
      {"partial file linked",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path(".skiffet-staging"));
         fs::create_symlink(victim, StagingName("data/plain.bin", ".part"));
       },
       0, 4},
      {"partial file with a second name",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path(".skiffet-staging"));
         fs::create_hard_link(victim, StagingName("data/plain.bin", ".part"));
       },
       0, 4},
      {"verified file of an older engine linked",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path(".skiffet-staging"));
         fs::create_symlink(victim, StagingName("data/plain.bin", ".done"));
       },
       0, 4, true},
      {"verified file linked, the record naming what it leads to",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path(".skiffet-staging"));
         fs::create_symlink(victim, StagingName("data/plain.bin", ".part"));
         RecordVerified("data/plain.bin", victim);
       },
       0, 4, true},
      {"verified file with a second name, in the record",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path(".skiffet-staging"));
         fs::create_hard_link(victim, StagingName("data/plain.bin", ".part"));
         RecordVerified("data/plain.bin", victim);
       },
       0, 4, true},
      {"inflated file's temporary linked",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path("data"));
         fs::create_symlink(victim, install_.Path(std::string("data/packed.bin") + engine::kInflateSuffix));
       },
       0, 4},
      {"installed file linked",
       [this](const std::string& victim) {
         fs::create_directories(install_.Path("data"));
         fs::create_symlink(victim, install_.Path("data/plain.bin"));
       },
       0, 4},
      {"a folder of the game linked",
       [this](const std::string& victim) {
         fs::create_directory_symlink(fs::path(victim).parent_path(), install_.Path("data"));
       },
       engine::kErrorInstallFile, 4},
      {"staging folder linked",
       [this](const std::string& victim) {
         fs::create_directory_symlink(fs::path(victim).parent_path(), install_.Path(".skiffet-staging"));
       },
       engine::kErrorStagingFolder, 2},
  };
  const std::string plain = PatternBytes(9000, 9), packed = std::string(50000, 'q') + PatternBytes(100, 10);
  publisher_.Add(Plain("data/plain.bin", plain));
  publisher_.Add(Compressed("data/packed.bin", packed));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder elsewhere;
    const std::string victim = elsewhere.Path("player/.bashrc");
    elsewhere.WriteFile("player/.bashrc", std::string(c.listed_size ? plain.size() : 100, 'v'));
    const std::string victim_bytes = ReadFileBytes(victim);
    fs::remove_all(install_.path());
    fs::create_directories(install_.path());
    c.plant(victim);

    const SessionResult result = RunSession();
    EXPECT_EQ(result.error_code, c.error_code);
    EXPECT_EQ(result.step, c.step);
    EXPECT_TRUE(ReadFileBytes(victim) == victim_bytes);
    std::set<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(elsewhere.path())) outside.insert(entry.path().string());
    EXPECT_EQ(outside, (std::set<std::string>{elsewhere.Path("player"), victim}));
    if (c.error_code == 0) {
      for (const auto& [path, bytes] : {std::pair(std::string("data/plain.bin"), plain), {"data/packed.bin", packed}}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(install_.Path(path)))) << path;
        EXPECT_TRUE(ReadFileBytes(install_.Path(path)) == bytes) << path;
      }
    }
  }
}

// A folder of the player's own put at the staging folder's name between two
// runs (a save folder, say) is neither made private nor emptied: only a
// folder holding nothing but the engine's own names is taken as the staging
// folder.
TEST_F(EngineInstall, AStagingFolderHoldingWhatTheEngineNeverPutsThereIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // below the staging folder's name
  };
  const std::vector<Case> cases{
      {"saves", {"slot1.sav", "slot2.sav"}},
      {"a folder among partial files", {std::string(40, 'a') + ".part", "profiles/me.cfg"}},
      {"a near miss of a partial file's name", {std::string(40, 'A') + ".part"}},
  };
  publisher_.Add(Plain("data/plain.bin", PatternBytes(9000, 9)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install_.path());
    for (const std::string& file : c.files) install_.WriteFile(".skiffet-staging/" + file, "player's " + file);
    fs::permissions(install_.Path(".skiffet-staging"), fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);

    const SessionResult result = RunSession();
    EXPECT_EQ(result.error_code, engine::kErrorStagingFolder);
    EXPECT_EQ(result.step, 2);
    for (const std::string& file : c.files) {
      EXPECT_EQ(ReadFileBytes(install_.Path(".skiffet-staging/" + file)), "player's " + file) << file;
    }
    EXPECT_EQ(fs::status(install_.Path(".skiffet-staging")).permissions(), fs::perms(0755));
  }
}

// The script's executable is given its execute bits only when it is a file
// the engine put there, never through a link to someone's file.
TEST_F(EngineInstall, TheScriptsExecutableIsNeverChangedThroughALink) {
  Add(Launcher("game-launcher", "#!/bin/sh\n"));
  const std::string script = R"({"script_content":{"exec":["launcher\\game-launcher","launcher\\linked"]}})";
  TempFolder elsewhere;
  elsewhere.WriteFile("player/script.sh", "echo mine\n");
  fs::permissions(elsewhere.Path("player/script.sh"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(install_.Path("launcher"));
  fs::create_symlink(elsewhere.Path("player/script.sh"), install_.Path("launcher/linked"));

  EXPECT_EQ(RunSession(script).result, 0);
  EXPECT_EQ(fs::status(elsewhere.Path("player/script.sh")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(fs::status(install_.Path("launcher/game-launcher")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

}  // namespace
