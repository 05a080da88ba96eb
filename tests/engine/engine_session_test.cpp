// The engine module as the program uses it, against a publisher on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/network_options.h"
#include "engine/staging_names.h"
#include "engine/support/engine_harness.h"
#include "engine/support/test_certificate.h"
#include "engine/support/test_publisher.h"
#include "platform/disk_space.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PallixSkiffet::SessionResult;

TestPublisher::File File(std::string name, std::string content,
                         const std::function<void(TestPublisher::File&)>& adjust = nullptr) {
  TestPublisher::File file;
  file.name = std::move(name);
  file.content = std::move(content);
  if (adjust) adjust(file);
  return file;
}

// The bytes of the files being fetched (the records beside them left out).
uint64_t StagedBytes(const std::string& staging) {
  uint64_t total = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(staging, error)) {
    if (entry.path().extension() != ".part") continue;
    // A file renamed while the folder is read has no size: file_size then
    // answers -1, which must not count as bytes.
    std::error_code size_error;
    const uintmax_t size = entry.file_size(size_error);
    if (!size_error) total += size;
  }
  return total;
}

class EngineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.ok()) << "module " << ORBWELD_ENGINE_MODULE;
    const std::u16string folder(engine_folder_.path().begin(), engine_folder_.path().end());
    ASSERT_NE(engine_->SetPath(folder.c_str()), 0);
  }

  // Creates and starts a session over the publisher's files.
  int32_t Start(const std::string& script = "", int32_t speed_limit = 0) {
    const auto params = MakeParams(install_.path(), publisher_.RepoUrl(), script);
    const int32_t id = engine_->CreateSession(params.get());
    EXPECT_GT(id, 0);
    engine_->SetSessionEvent(id, &sink_);
    engine_->StartSession(id);
    engine_->SetSpeedLimit(id, speed_limit);
    return id;
  }

  SessionResult Finish(std::chrono::milliseconds timeout = 30s) {
    const auto result = sink_.WaitForResult(timeout);
    EXPECT_TRUE(result.has_value()) << "no result";
    return result.value_or(SessionResult{});
  }

  std::string Installed(const std::string& relative) const { return ReadFileBytes(install_.Path(relative)); }
  std::string Staging() const { return install_.Path(".skiffet-staging"); }

  ScopedStateFolder state_;
  TempFolder engine_folder_;
  TempFolder install_;
  TestPublisher publisher_;
  RecordingSink sink_;
  LoadedEngine engine_;
};

constexpr const char kScript[] = R"({
  // comments are allowed
  "script_content": {
    "reg": [
      {"reg_path": "SOFTWARE\\Maker\\Game", "reg_key": "InstallPath", "reg_value": "{install_dir}"},
      {"reg_path": "SOFTWARE\\Maker\\Game", "reg_key": "Build", "reg_value": 42}
    ],
    "exec": ["launcher\\game-launcher"]
  }
})";

TEST_F(EngineSession, FetchesVerifiesAndInstallsTheGame) {
  const std::string data = PatternBytes(300000, 1), packed = std::string(200000, 'z') + PatternBytes(1000, 2);
  publisher_.Add(File("data.bin", data, [&](TestPublisher::File& f) { f.path = "data/data.bin"; }));
  publisher_.Add(File("packed.bin", packed, [&](TestPublisher::File& f) {
    f.path = "data/packed.bin";
    f.compressed = true;
  }));
  publisher_.Add(File("empty.txt", ""));
  publisher_.Add(File("game-launcher", "#!/bin/sh\n", [&](TestPublisher::File& f) { f.launcher = true; }));
  const int32_t id = Start(kScript);

  const SessionResult result = Finish();
  EXPECT_EQ(result.session_id, id);
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(result.step, 4);
  EXPECT_EQ(result.error_code, 0);
  EXPECT_TRUE(Installed("data/data.bin") == data) << "data/data.bin";
  EXPECT_TRUE(Installed("data/packed.bin") == packed) << "data/packed.bin";
  EXPECT_TRUE(fs::is_regular_file(install_.Path("empty.txt")));
  EXPECT_EQ(Installed("launcher/game-launcher"), "#!/bin/sh\n");
  EXPECT_FALSE(fs::exists(Staging()));

  struct stat info {};
  ASSERT_EQ(stat(install_.Path("launcher/game-launcher").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(stat(install_.Path("data/data.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & S_IXUSR, 0u);

  const auto key = platform::RegistryKey::Open("SOFTWARE\\Maker\\Game");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Read("InstallPath").value_or(platform::RegistryValue{}).text, install_.path());
  EXPECT_EQ(key->Read("Build").value_or(platform::RegistryValue{}).integer, 42u);

  // Phases in order, at most ten events a second, the last download event complete.
  const auto progress = sink_.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().record.phase, 1);
  EXPECT_EQ(progress.back().record.phase, 4);
  int32_t phase = 0;
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].record.phase, phase);
    phase = progress[i].record.phase;
    EXPECT_EQ(progress[i].record.session_id, id);
  }
  const uint64_t total = data.size() + TestPublisher::Compress(packed).size() + 10;
  EXPECT_EQ(progress.back().record.total_bytes, total);
  EXPECT_EQ(progress.back().record.finished_bytes, total);
  EXPECT_DOUBLE_EQ(progress.back().record.percent, 100.0);
  EXPECT_EQ(publisher_.LastRepoBody(),
            R"({"branch_id":1,"client_package_version_id":"","game_id":55555,"loomi_uin":0,"need_launcher":1,)"
            R"("region_id":0,"target_branch_id":1,"target_package_version_id":"","vexa_id":0,"zone_id":0})"
            "\n");
}

// The engine's patience with a server that cannot be reached, for one test.
class ScopedPatience {
 public:
  explicit ScopedPatience(int seconds) { setenv(engine::kServerPatienceVariable, std::to_string(seconds).c_str(), 1); }
  ~ScopedPatience() { unsetenv(engine::kServerPatienceVariable); }
};

// While another transfer from the same server gets its bytes, a failing
// file is the file's own failure: four attempts, 250 ms to 1 s apart.
TEST_F(EngineSession, RetriesTransientFailuresAndGivesUpAfterTheLastAttempt) {
  const ScopedPatience patience(30);  // a failure taken for the server's would wait, and show
  const struct {
    int fail_first;
    int status;
    int32_t result;
    int32_t error_code;
    int requests;
  } cases[] = {
      {2, 500, 0, 0, 3},                           // recovers on the third attempt
      {100, 503, 2, engine::kErrorHttpStatus, 4},  // never recovers: four attempts
      {100, 404, 2, engine::kErrorHttpStatus, 1},  // not transient: no second attempt
  };
  for (const auto& c : cases) {
    TempFolder install;
    TestPublisher publisher;
    RecordingSink sink;
    publisher.Add(File("f.bin", PatternBytes(5000, 3), [&](TestPublisher::File& f) {
      f.fail_first = c.fail_first;
      f.fail_status = c.status;
    }));
    // Sends all the while the other one fails: about 3 s.
    publisher.Add(
        File("steady.bin", PatternBytes(1200000, 8), [&](TestPublisher::File& f) { f.bytes_per_second = 400000; }));
    const auto params = MakeParams(install.path(), publisher.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(30s);
    ASSERT_TRUE(result.has_value()) << c.status;
    EXPECT_EQ(result->result, c.result) << c.status;
    EXPECT_EQ(result->error_code, c.error_code) << c.status;
    if (c.result != 0) {
      EXPECT_EQ(result->step, 2);
    }
    EXPECT_EQ(publisher.Requests("f.bin"), c.requests) << c.status;
    engine_->DestroySession(id);
  }
}

// A server that fails every request while nothing else from it gets
// through is tried alone, 1 s and then 2 s later, until the patience (2 s
// here) has passed since it last answered; then the session fails with the
// code of the first failure. One that comes back within it is waited for.
TEST_F(EngineSession, AServerThatFailsEveryRequestIsTriedAgainUntilItsPatienceEnds) {
  const ScopedPatience patience(2);
  const struct {
    const char* name;
    bool repository;  // else the one file
    int failures;
    int32_t result;
    int32_t step;
    int32_t error_code;
    int requests;
  } cases[] = {
      {"repository comes back", true, 2, 0, 4, 0, 3},
      {"repository stays away", true, 100, 2, 1, engine::kErrorRepositoryRequest, 3},
      {"file comes back", false, 1, 0, 4, 0, 2},
      {"file stays away", false, 100, 2, 2, engine::kErrorHttpStatus, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    TestPublisher publisher;
    RecordingSink sink;
    const std::string data = PatternBytes(20000, 9);
    publisher.Add(File("f.bin", data, [&](TestPublisher::File& f) {
      f.fail_first = c.repository ? 0 : c.failures;
      f.fail_status = 503;
    }));
    if (c.repository) publisher.FailRepository(c.failures, 503);
    const auto params = MakeParams(install.path(), publisher.RepoUrl());
    const auto started = std::chrono::steady_clock::now();
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(30s);
    ASSERT_TRUE(result.has_value());
    // At least the delays before the tries: 1 s, then the rest of the window.
    EXPECT_GE(std::chrono::steady_clock::now() - started, c.requests >= 3 ? 2s : 1s);
    EXPECT_EQ(result->result, c.result);
    EXPECT_EQ(result->step, c.step);
    EXPECT_EQ(result->error_code, c.error_code);
    EXPECT_EQ(c.repository ? publisher.RepositoryRequests() : publisher.Requests("f.bin"), c.requests);
    EXPECT_EQ(ReadFileBytes(install.Path("f.bin")) == data, c.result == 0);
    engine_->DestroySession(id);
  }
}

// The engine's low-speed window, for one test.
class ScopedLowSpeedWindow {
 public:
  explicit ScopedLowSpeedWindow(int seconds) {
    setenv(engine::kLowSpeedWindowVariable, std::to_string(seconds).c_str(), 1);
  }
  ~ScopedLowSpeedWindow() { unsetenv(engine::kLowSpeedWindowVariable); }
};

// A transfer that averages under 64 bytes a second over its window (1 s
// here) fails as too slow, and its bytes neither renew the file's attempts
// nor the server's patience: alone, the server is tried once more and given
// up; beside a file that comes, the slow one spends its four attempts. The
// time a transfer is held (a pause, a low limit that serves each of four
// transfers 1 KB every four seconds) does not count. The old low-speed
// check (1 byte a second) let 20 bytes a second go on for ever.
TEST_F(EngineSession, ATransferUnderTheLeastPaceFailsAsTooSlowButTimeItIsHeldDoesNotCount) {
  const ScopedPatience patience(1);
  const ScopedLowSpeedWindow window(1);
  const struct {
    const char* name;
    bool slow;      // one file at 20 bytes a second
    bool steady;    // another at 400 KB/s beside it
    int files;      // of 2 KB at full speed
    int32_t limit;  // KB/s
    bool pause;     // paused for 3 s early on
    int32_t error_code;
    int slow_requests;
  } cases[] = {
      {"slow alone", true, false, 0, 0, false, engine::kErrorTransfer, 2},
      {"slow beside a steady file", true, true, 0, 0, false, engine::kErrorTransfer, 4},
      {"held by a low limit", false, false, 4, 1, false, 0, 0},
      {"paused longer than the window", false, true, 0, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    TestPublisher publisher;
    RecordingSink sink;
    if (c.slow) {
      publisher.Add(
          File("slow.bin", PatternBytes(100000, 40), [](TestPublisher::File& f) { f.bytes_per_second = 20; }));
    }
    if (c.steady) {
      publisher.Add(
          File("steady.bin", PatternBytes(4000000, 41), [](TestPublisher::File& f) { f.bytes_per_second = 400000; }));
    }
    for (int i = 0; i < c.files; ++i) publisher.Add(File("f" + std::to_string(i), PatternBytes(2048, 42 + i)));
    const auto params = MakeParams(install.path(), publisher.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->SetSpeedLimit(id, c.limit);
    engine_->StartSession(id);
    if (c.pause) {
      ASSERT_TRUE(sink.WaitForFinished(100000, 10s));
      engine_->PauseSession(id);
      std::this_thread::sleep_for(3s);
      engine_->ResumeSession(id);
    }
    const auto result = sink.WaitForResult(60s);
    ASSERT_TRUE(result.has_value()) << "no result";
    EXPECT_EQ(result->result, c.error_code == 0 ? 0 : 2);
    EXPECT_EQ(result->error_code, c.error_code);
    EXPECT_EQ(publisher.Requests("slow.bin"), c.slow_requests);
    // One request each: no transfer was given up as too slow.
    if (c.error_code == 0 && c.steady) {
      EXPECT_EQ(publisher.Requests("steady.bin"), 1);
    }
    for (int i = 0; i < c.files; ++i) EXPECT_EQ(publisher.Requests("f" + std::to_string(i)), 1) << i;
    engine_->DestroySession(id);
  }
}

// The repository request is held to the same pace: one that gets nothing
// for its window (1 s here) fails as too slow, is tried once more and given
// up with the repository's code. It used to wait a minute each time.
TEST_F(EngineSession, ARepositoryRequestUnderTheLeastPaceFailsAsTooSlow) {
  const ScopedPatience patience(1);
  const ScopedLowSpeedWindow window(1);
  publisher_.HoldRepository();
  Start();
  const SessionResult result = Finish(30s);
  EXPECT_EQ(result.result, 2);
  EXPECT_EQ(result.step, 1);
  EXPECT_EQ(result.error_code, engine::kErrorRepositoryRequest);
  EXPECT_EQ(publisher_.RepositoryRequests(), 2);
}

TEST_F(EngineSession, AFileCutShortIsContinuedByARangeRequest) {
  const std::string data = PatternBytes(200000, 4);
  publisher_.Add(File("cut.bin", data, [&](TestPublisher::File& f) { f.cut_first = true; }));
  Start();
  const SessionResult result = Finish();
  EXPECT_EQ(result.result, 0);
  EXPECT_TRUE(Installed("cut.bin") == data) << "cut.bin";
  const auto ranges = publisher_.Ranges("cut.bin");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_EQ(ranges[1], "bytes=100000-");
}

TEST_F(EngineSession, WrongBytesFailVerificationAndInstallNothing) {
  publisher_.Add(File("good.bin", PatternBytes(1000, 5)));
  publisher_.Add(File("bad.bin", PatternBytes(1000, 6), [&](TestPublisher::File& f) { f.wrong_bytes = true; }));
  Start();
  const SessionResult result = Finish();
  EXPECT_EQ(result.result, 2);
  EXPECT_EQ(result.step, 2);
  EXPECT_EQ(result.error_code, engine::kErrorVerification);
  EXPECT_FALSE(fs::exists(install_.Path("good.bin")));
  EXPECT_FALSE(fs::exists(install_.Path("bad.bin")));
}

TEST_F(EngineSession, RedirectsAreFollowedOnlyToHttpAndHttps) {
  const std::string data = PatternBytes(3000, 60);
  publisher_.Add(File("target.bin", data));
  publisher_.Add(
      File("moved.bin", data, [&](TestPublisher::File& f) { f.redirect_to = publisher_.FileUrl("target.bin"); }));
  Start();
  EXPECT_EQ(Finish().result, 0);
  EXPECT_TRUE(Installed("moved.bin") == data);

  TempFolder install;
  TestPublisher publisher;
  RecordingSink sink;
  // Were it followed, /dev/zero would fail verification instead.
  publisher.Add(File("local.bin", "secret", [&](TestPublisher::File& f) { f.redirect_to = "file:///dev/zero"; }));
  const auto params = MakeParams(install.path(), publisher.RepoUrl());
  const int32_t id = engine_->CreateSession(params.get());
  engine_->SetSessionEvent(id, &sink);
  engine_->StartSession(id);
  const auto result = sink.WaitForResult(10s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->result, 2);
  EXPECT_EQ(result->step, 2);
  EXPECT_EQ(result->error_code, engine::kErrorRedirectRefused);
  EXPECT_FALSE(fs::exists(install.Path("local.bin")));
  engine_->DestroySession(id);
}

// Whoever is on the path of a plain answer would choose what is installed:
// what starts over https goes on only over https.
TEST_F(EngineSession, AnHttpsFileIsRedirectedOnlyToHttps) {
  const TestCertificate certificate = MakeTestCertificate(engine_folder_.path());
  ASSERT_FALSE(certificate.certificate_path.empty());
  setenv(engine::kCaBundleVariable, certificate.certificate_path.c_str(), 1);
  const std::string data = PatternBytes(30000, 61);
  publisher_.Add(File("plain.bin", data));
  for (const bool to_https : {true, false}) {
    SCOPED_TRACE(to_https ? "to https" : "to http");
    TempFolder install;
    RecordingSink sink;
    TestPublisher https(certificate.certificate_path, certificate.key_path);
    https.Add(File("secure.bin", data));
    const std::string target = to_https ? https.FileUrl("secure.bin") : publisher_.FileUrl("plain.bin");
    https.Add(File("moved.bin", data, [&](TestPublisher::File& f) { f.redirect_to = target; }));
    const auto params = MakeParams(install.path(), https.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(30s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->result, to_https ? 0 : 2);
    EXPECT_EQ(result->error_code, to_https ? 0 : engine::kErrorRedirectRefused);
    EXPECT_EQ(ReadFileBytes(install.Path("moved.bin")) == data, to_https);
    engine_->DestroySession(id);
  }
  EXPECT_EQ(publisher_.Requests("plain.bin"), 0) << "the plain server was asked";
  unsetenv(engine::kCaBundleVariable);
}

TEST_F(EngineSession, AnEscapingPathRefusesTheWholeList) {
  publisher_.Add(File("ok.bin", "ok"));
  publisher_.Add(File("evil.bin", "evil", [&](TestPublisher::File& f) { f.path = "data/../../evil.bin"; }));
  Start();
  const SessionResult result = Finish();
  EXPECT_EQ(result.result, 2);
  EXPECT_EQ(result.step, 1);
  EXPECT_EQ(result.error_code, engine::kErrorFileListRefused);
  EXPECT_EQ(publisher_.Requests("ok.bin"), 0);
  EXPECT_EQ(publisher_.Requests("evil.bin"), 0);
}

// A list the disk cannot hold fails before its first byte, measured against
// the space free to the user; what the staging folder holds of a file from an
// earlier session counts as fetched. The staged files are sparse: they take
// no room. The file's address answers no one: a session that went on to
// fetch it fails with the transfer's code (a server that refused the range
// would have the file fetched anew, with room set aside for all of it).
TEST_F(EngineSession, AListLargerThanTheFreeSpaceFailsBeforeItsFirstByte) {
  const std::optional<platform::DiskSpace> space = platform::QueryDiskSpace(install_.path());
  ASSERT_TRUE(space.has_value());
  // Above the free space by half as much again, should the disk free some meanwhile.
  const uint64_t beyond = space->free_bytes + space->free_bytes / 2 + (uint64_t{1} << 30);
  const uint64_t kPebibyte = uint64_t{1} << 50;
  const struct {
    const char* name;
    uint64_t listed;
    uint64_t staged;  // bytes of the staging file an earlier session left (0: none)
    int32_t step;
    int32_t error;
  } cases[] = {
      {"a pebibyte, nothing staged", kPebibyte, 0, PallixSkiffet::kPhaseDownloading, engine::kErrorDiskWrite},
      {"beyond the free space, all but 4 KiB staged", beyond, beyond - 4096, PallixSkiffet::kPhaseDownloading,
       engine::kErrorTransfer},
      {"beyond the free space, all staged", beyond, beyond, PallixSkiffet::kPhaseInstalling,
       engine::kErrorVerification},
  };
  setenv(engine::kServerPatienceVariable, "0", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    TestPublisher publisher;
    RecordingSink sink;
    // Compressed: a partial file of one is continued without reading back what it holds.
    publisher.Add(File("huge.bin", "content", [&](TestPublisher::File& f) {
      f.compressed = true;
      f.listed_size = c.listed;
    }));
    std::string answer = publisher.Answer();
    const std::string address = publisher.FileUrl("huge.bin");
    answer.replace(answer.find(address), address.size(), "http://127.0.0.1:1/huge.bin");
    publisher.SetAnswer(answer);
    const engine::FileListResult list = engine::ReadRepositoryAnswer(answer);
    ASSERT_EQ(list.files.size(), 1u) << list.why;
    const std::string staged = install.Path(".skiffet-staging/" + engine::StagingKey(list.files[0]) + ".part");
    if (c.staged > 0) {
      fs::create_directories(install.Path(".skiffet-staging"));
      std::ofstream(staged).close();
      fs::resize_file(staged, c.staged);
    }
    const auto params = MakeParams(install.path(), publisher.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(30s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->result, 2);
    EXPECT_EQ(result->step, c.step);
    EXPECT_EQ(result->error_code, c.error);
    if (c.staged == 0) {
      EXPECT_FALSE(fs::exists(staged));
    }
    engine_->DestroySession(id);
  }
  unsetenv(engine::kServerPatienceVariable);
}

TEST_F(EngineSession, PauseHoldsEveryByteUntilResume) {
  const std::string data = PatternBytes(3 << 20, 7);
  publisher_.Add(File("big.bin", data));
  const int32_t id = Start("", 1024);  // 1 MiB/s: three seconds
  ASSERT_TRUE(sink_.WaitForFinished(300000, 10s));
  engine_->PauseSession(id);
  std::this_thread::sleep_for(200ms);
  const uint64_t paused_at = StagedBytes(Staging());
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(StagedBytes(Staging()), paused_at);
  EXPECT_LT(paused_at, data.size());
  engine_->ResumeSession(id);
  engine_->SetSpeedLimit(id, 0);
  const SessionResult result = Finish();
  EXPECT_EQ(result.result, 0);
  EXPECT_TRUE(Installed("big.bin") == data) << "big.bin";
}

TEST_F(EngineSession, TheSpeedLimitHoldsTheWholeSessionAndChangesWhileRunning) {
  for (int i = 0; i < 4; ++i) publisher_.Add(File("f" + std::to_string(i), PatternBytes(2 << 20, 10 + i)));
  const int32_t id = Start("", 512);
  ASSERT_TRUE(sink_.WaitForFinished(100000, 10s));
  const auto measure = [&](std::chrono::milliseconds span) {
    const uint64_t before = StagedBytes(Staging());
    std::this_thread::sleep_for(span);
    return static_cast<double>(StagedBytes(Staging()) - before) / (span.count() / 1000.0) / 1024.0;
  };
  const double slow = measure(2000ms);
  EXPECT_NEAR(slow, 512, 512 * 0.15);
  engine_->SetSpeedLimit(id, 1536);
  std::this_thread::sleep_for(200ms);
  const double faster = measure(1500ms);
  EXPECT_NEAR(faster, 1536, 1536 * 0.15);
  engine_->StopSession(id);
  // At most ten progress events in any second.
  const auto progress = sink_.progress();
  ASSERT_GT(progress.size(), 30u);
  for (size_t i = 0; i + 10 < progress.size(); ++i) {
    EXPECT_GE(progress[i + 10].at - progress[i].at, 990ms) << i;
  }
  EXPECT_GT(progress.back().record.speed_kbps, 700);  // smoothed over the last three seconds
  EXPECT_GT(progress.back().record.seconds_left, 0);
}

// A transfer's pieces are as large as the receive buffer it started with:
// when a low limit comes while it runs, the rest of the file is asked for
// anew in pieces small enough for the limit.
TEST_F(EngineSession, ALowLimitSetDuringATransferAsksForTheRestInSmallPieces) {
  const std::string data = PatternBytes(1536 * 1024, 22);
  publisher_.Add(File("big.bin", data, [&](TestPublisher::File& f) { f.bytes_per_second = 1 << 20; }));
  const int32_t id = Start();
  ASSERT_TRUE(sink_.WaitForFinished(300000, 10s));
  engine_->SetSpeedLimit(id, 4);
  std::this_thread::sleep_for(500ms);
  const uint64_t before = StagedBytes(Staging());
  std::this_thread::sleep_for(2000ms);
  // 8 KB at the limit; one 128 KB piece would be far more.
  EXPECT_LT(StagedBytes(Staging()) - before, 32u * 1024);
  const auto ranges = publisher_.Ranges("big.bin");
  ASSERT_GE(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_NE(ranges[1], "");
  engine_->SetSpeedLimit(id, 0);
  EXPECT_EQ(Finish().result, 0);
  EXPECT_TRUE(Installed("big.bin") == data) << "big.bin";
}

// Under a low limit the pieces come one by one (1 KB each, two a second
// here): each is written within moments, not once many have gathered, so
// that what the progress showed received is on the disk and survives a kill.
TEST_F(EngineSession, BytesReceivedUnderALowLimitReachTheDiskWithinMoments) {
  publisher_.Add(
      File("slow.bin", PatternBytes(256 * 1024, 23), [](TestPublisher::File& f) { f.bytes_per_second = 1 << 20; }));
  const int32_t id = Start("", 2);
  ASSERT_TRUE(sink_.WaitForFinished(3 * 1024, 10s));
  const uint64_t shown = sink_.progress().back().record.finished_bytes;
  const auto give_up = std::chrono::steady_clock::now() + 2s;
  while (StagedBytes(Staging()) < shown && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(StagedBytes(Staging()), shown);
  engine_->StopSession(id);
}

TEST_F(EngineSession, StopLeavesNoWriteAndNoEventAfterItReturns) {
  publisher_.Add(File("slow.bin", PatternBytes(4 << 20, 20)));
  const int32_t id = Start("", 2048);
  ASSERT_TRUE(sink_.WaitForFinished(100000, 10s));
  engine_->StopSession(id);
  const uint64_t staged = StagedBytes(Staging());
  const int calls = sink_.calls();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(StagedBytes(Staging()), staged);
  EXPECT_EQ(sink_.calls(), calls);
  EXPECT_EQ(engine_->StartSession(id), 0);  // a stopped session does not start again
  EXPECT_EQ(engine_->DestroySession(id), 1);
  EXPECT_EQ(engine_->DestroySession(id), 0);
  EXPECT_EQ(engine_->DestroySession(0), 0);
  EXPECT_EQ(engine_->DestroySession(-5), 0);
  EXPECT_EQ(engine_->StopSession(12345), 0);
}

TEST_F(EngineSession, StopEndsAnUnansweredRepositoryRequestAtOnce) {
  publisher_.HoldRepository();
  const int32_t id = Start();
  std::this_thread::sleep_for(300ms);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(engine_->StopSession(id), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  const int calls = sink_.calls();
  EXPECT_EQ(calls, 1);  // the initializing progress, and no result
  EXPECT_EQ(engine_->DestroySession(id), 1);
}

TEST_F(EngineSession, ANewSessionKeepsVerifiedFilesAndContinuesPartialOnes) {
  const std::string small = PatternBytes(50000, 30), big = PatternBytes(2 << 20, 31);
  publisher_.Add(File("small.bin", small));
  publisher_.Add(File("big.bin", big, [&](TestPublisher::File& f) { f.bytes_per_second = 1 << 20; }));
  const int32_t first = Start();
  ASSERT_TRUE(sink_.WaitForFinished(small.size() + 300000, 10s));
  engine_->StopSession(first);
  engine_->DestroySession(first);

  RecordingSink second_sink;
  const auto params = MakeParams(install_.path(), publisher_.RepoUrl());
  const int32_t second = engine_->CreateSession(params.get());
  EXPECT_GT(second, first);
  engine_->SetSessionEvent(second, &second_sink);
  engine_->StartSession(second);
  const auto result = second_sink.WaitForResult(30s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->result, 0);
  EXPECT_EQ(publisher_.Requests("small.bin"), 1);
  const auto ranges = publisher_.Ranges("big.bin");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_NE(ranges[1], "");
  EXPECT_TRUE(Installed("big.bin") == big) << "big.bin";
  EXPECT_TRUE(Installed("small.bin") == small) << "small.bin";
}

TEST_F(EngineSession, RepositoryFailuresEndTheFirstStep) {
  const struct {
    const char* answer;
    int32_t error_code;
  } cases[] = {
      {"not json", engine::kErrorRepositoryAnswer},
      {R"({"result":{"error_code":5},"version_info":{"cos_repo_files":"[]"}})", engine::kErrorRepositoryAnswer},
      {R"({"result":{},"version_info":{}})", engine::kErrorRepositoryAnswer},
      {R"({"result":{},"version_info":{"cos_repo_files":"[{}]"}})", engine::kErrorFileListRefused},
  };
  for (const auto& c : cases) {
    TempFolder install;
    RecordingSink sink;
    publisher_.SetAnswer(c.answer);
    const auto params = MakeParams(install.path(), publisher_.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(10s);
    ASSERT_TRUE(result.has_value()) << c.answer;
    EXPECT_EQ(result->result, 2) << c.answer;
    EXPECT_EQ(result->step, 1) << c.answer;
    EXPECT_EQ(result->error_code, c.error_code) << c.answer;
    engine_->DestroySession(id);
  }
}

// A process killed mid-download leaves its partial file as written so far;
// the next session continues it from there and keeps the files it verified.
TEST_F(EngineSession, AKilledProcessIsContinuedWithoutFetchingVerifiedFilesAgain) {
  const std::string small = PatternBytes(40000, 50), big = PatternBytes(4 << 20, 51);
  publisher_.Add(File("small.bin", small));
  publisher_.Add(File("big.bin", big, [&](TestPublisher::File& f) { f.bytes_per_second = 1 << 20; }));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(ORBWELD_ENGINE_DOWNLOAD_TOOL, ORBWELD_ENGINE_DOWNLOAD_TOOL, install_.path().c_str(),
          publisher_.RepoUrl().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (StagedBytes(Staging()) < small.size() + 1000000 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const uint64_t partial = StagedBytes(Staging()) - small.size();
  ASSERT_GT(partial, 900000u);

  Start();
  const SessionResult result = Finish();
  EXPECT_EQ(result.result, 0);
  EXPECT_EQ(publisher_.Requests("small.bin"), 1);
  const auto ranges = publisher_.Ranges("big.bin");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1], "bytes=" + std::to_string(partial) + "-");
  EXPECT_TRUE(Installed("big.bin") == big);
}

// https keeps certificate verification on; a publisher with a certificate of
// its own is trusted only through the engine's extra CA bundle.
TEST_F(EngineSession, HttpsTrustsTheExtraCaBundleOnly) {
  const TestCertificate certificate = MakeTestCertificate(engine_folder_.path());
  ASSERT_FALSE(certificate.certificate_path.empty());
  TestPublisher https(certificate.certificate_path, certificate.key_path);
  const std::string data = PatternBytes(100000, 40);
  https.Add(File("secure.bin", data));
  for (const bool trusted : {false, true}) {
    TempFolder install;
    RecordingSink sink;
    if (trusted) {
      setenv(engine::kCaBundleVariable, certificate.certificate_path.c_str(), 1);
    } else {
      unsetenv(engine::kCaBundleVariable);
    }
    const auto params = MakeParams(install.path(), https.RepoUrl());
    const int32_t id = engine_->CreateSession(params.get());
    engine_->SetSessionEvent(id, &sink);
    engine_->StartSession(id);
    const auto result = sink.WaitForResult(30s);
    ASSERT_TRUE(result.has_value()) << trusted;
    EXPECT_EQ(result->result, trusted ? 0 : 2) << trusted;
    EXPECT_EQ(result->error_code, trusted ? 0 : engine::kErrorRepositoryRequest) << trusted;
    EXPECT_EQ(ReadFileBytes(install.Path("secure.bin")) == data, trusted);
    engine_->DestroySession(id);
  }
  unsetenv(engine::kCaBundleVariable);
}

TEST_F(EngineSession, CreateSessionRefusesBlocksItCannotUse) {
  EXPECT_EQ(engine_->CreateSession(nullptr), 0);
  auto relative = MakeParams("relative/folder", publisher_.RepoUrl());
  EXPECT_EQ(engine_->CreateSession(relative.get()), 0);
  auto cut = MakeParams(install_.path(), "");
  std::memset(cut->repo_uri, 'a', sizeof(cut->repo_uri));  // 512 bytes without an end
  EXPECT_EQ(engine_->CreateSession(cut.get()), 0);
  auto no_address = MakeParams(install_.path(), "");
  const int32_t id = engine_->CreateSession(no_address.get());
  ASSERT_GT(id, 0);
  engine_->SetSessionEvent(id, &sink_);
  engine_->StartSession(id);
  const SessionResult result = Finish();
  EXPECT_EQ(result.error_code, engine::kErrorNoRepositoryAddress);
  EXPECT_EQ(engine_->Reserved1(), 0);
  EXPECT_EQ(engine_->Reserved3(), 0);
  EXPECT_EQ(engine_->SetPath(nullptr), 0);
  EXPECT_EQ(engine_->SetPath(u"/nonexistent/skiffet"), 0);
}

}  // namespace
