#include "engine/transfer_judge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/transfer_pace.h"

namespace {

using engine::SteadyClock;
using engine::TransferJudge;
using engine::TransferPace;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = TransferJudge::Answer::Kind;
using Failure = TransferJudge::Failure;

// The judge reads no clock: any point will do.
const SteadyClock::time_point kT0 = SteadyClock::time_point() + std::chrono::hours(1);

const Failure k503{engine::kErrorHttpStatus, "f0.bin: HTTP error (HTTP status 503)", false};
const Failure kRefused{engine::kErrorTransfer, "f0.bin: connection refused (HTTP status 0)", true};
const Failure kCutShort{engine::kErrorTransfer, "f0.bin: connection cut (HTTP status 200)", false};

// Files f0.bin, f1.bin... all from one server.
std::vector<engine::FileEntry> Files(int count) {
  std::vector<engine::FileEntry> files(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    files[static_cast<size_t>(i)].path = "f" + std::to_string(i) + ".bin";
    files[static_cast<size_t>(i)].url = "http://host/f" + std::to_string(i) + ".bin";
  }
  return files;
}

// A judge of the files of Files(4), the way the transfers ask it.
class Judged {
 public:
  explicit Judged(SteadyClock::duration patience) : judge(patience), files_(Files(4)) {
    judge.Begin(files_);
    server = judge.Server(files_[0].url);
  }

  TransferJudge::Answer Due(uint32_t file, SteadyClock::time_point at) { return judge.Due(file, server, at); }
  // Whether `file` starts when due at `at`.
  bool Starts(uint32_t file, SteadyClock::time_point at) {
    const TransferJudge::Answer answer = Due(file, at);
    EXPECT_NE(answer.kind, Kind::kFail) << answer.why;
    return answer.kind == Kind::kRetryAt && answer.at == at;
  }
  void Received(uint32_t file, SteadyClock::time_point at) { judge.Received(file, server, at); }
  TransferJudge::Answer Fails(uint32_t file, const Failure& failure, SteadyClock::time_point at) {
    judge.Ended(file);
    return judge.Failed(file, server, failure, at);
  }

  TransferJudge judge;
  size_t server = 0;

 private:
  std::vector<engine::FileEntry> files_;
};

// Whose the failure of f0.bin is, by what came from the server around it:
// the file's (tried again, f2.bin starts beside it) or the server's (both
// wait for its try).
TEST(TransferJudge, AFailureIsTheFilesOnlyWhenTheServerIsSeenToWork) {
  const struct {
    const char* name;
    Failure failure;
    bool own_bytes;     // its attempt got bytes that count before it failed
    bool others_after;  // f1.bin, asked before, gets bytes after the failure
    milliseconds hold;  // until f0.bin is due again; 0: it waits for the server at once
    bool servers;       // the server's failure: nothing starts when f0.bin is due
  } cases[] = {
      {"503 alone: the server's, once judged", k503, false, false, milliseconds(250), true},
      {"503, another file gets bytes after it: the file's", k503, false, true, milliseconds(250), false},
      {"503 after bytes of its own: the file's", k503, true, false, milliseconds(250), false},
      {"cut short with no bytes, alone: the server's, once judged", kCutShort, false, false, milliseconds(250), true},
      {"cut short after bytes of its own: the file's", kCutShort, true, false, milliseconds(250), false},
      {"refused: the server's at once", kRefused, false, false, milliseconds(0), true},
      {"refused, another file gets bytes after it: still the server's", kRefused, false, true, milliseconds(0), true},
      {"refused after bytes of its own: the file's", kRefused, true, false, milliseconds(250), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Judged judged(seconds(60));
    ASSERT_TRUE(judged.Starts(1, kT0));
    ASSERT_TRUE(judged.Starts(0, kT0));
    if (c.own_bytes) judged.Received(0, kT0 + milliseconds(100));
    const SteadyClock::time_point failed_at = kT0 + seconds(1);
    const TransferJudge::Answer answer = judged.Fails(0, c.failure, failed_at);
    if (c.others_after) judged.Received(1, failed_at + milliseconds(100));
    if (c.hold == milliseconds(0)) {
      EXPECT_EQ(answer.kind, Kind::kWaitForServer);
    } else {
      EXPECT_EQ(answer.kind, Kind::kRetryAt);
      EXPECT_EQ(answer.at, failed_at + c.hold);
    }
    const SteadyClock::time_point due = failed_at + milliseconds(250);
    EXPECT_EQ(judged.Starts(0, due), !c.servers);
    EXPECT_EQ(judged.Starts(2, due), !c.servers);
  }
}

// A failure nothing explains holds new transfers to the server until it is
// judged; judged the server's, the files wait for its try, and only bytes of
// a request sent after the trouble began end it.
TEST(TransferJudge, ABriefOutageHoldsNewTransfersAndOnlyANewRequestsBytesEndIt) {
  Judged judged(seconds(60));
  ASSERT_TRUE(judged.Starts(1, kT0));
  judged.Received(1, kT0 + milliseconds(50));
  ASSERT_TRUE(judged.Starts(0, kT0 + milliseconds(100)));
  const SteadyClock::time_point t1 = kT0 + seconds(1);
  const TransferJudge::Answer answer = judged.Fails(0, k503, t1);
  ASSERT_EQ(answer.kind, Kind::kRetryAt);
  EXPECT_EQ(answer.at, t1 + milliseconds(250));
  EXPECT_EQ(judged.Due(2, t1 + milliseconds(100)).kind, Kind::kWaitForServer) << "not held while doubtful";
  EXPECT_EQ(judged.Due(2, t1 + milliseconds(249)).kind, Kind::kWaitForServer) << "not held while doubtful";

  // Judged: nothing came meanwhile; the server's try is due 1 s later.
  EXPECT_EQ(judged.Due(0, t1 + milliseconds(250)).kind, Kind::kWaitForServer);
  EXPECT_EQ(judged.Due(2, t1 + milliseconds(250)).kind, Kind::kWaitForServer);
  // f1.bin was asked for before: its bytes do not show the server takes requests.
  judged.Received(1, t1 + milliseconds(300));
  EXPECT_EQ(judged.Due(2, t1 + milliseconds(400)).kind, Kind::kWaitForServer);

  EXPECT_TRUE(judged.Starts(0, t1 + milliseconds(1250))) << "the try";
  EXPECT_EQ(judged.Due(2, t1 + milliseconds(1250)).kind, Kind::kWaitForServer) << "a second try at once";
  judged.Received(0, t1 + milliseconds(1300));
  EXPECT_TRUE(judged.Starts(2, t1 + milliseconds(1300)));
}

// While the server sends to another file, f0.bin's failures are its own:
// each is judged 250 ms, 500 ms, then 1 s later (never longer), and the
// fourth ends the session. f2.bin counts its own.
TEST(TransferJudge, AFileHasFourAttemptsWithoutProgressCountedForItAlone) {
  Judged judged(seconds(60));
  ASSERT_TRUE(judged.Starts(1, kT0));
  ASSERT_TRUE(judged.Starts(0, kT0));
  const milliseconds holds[] = {milliseconds(250), milliseconds(500), milliseconds(1000), milliseconds(1000)};
  SteadyClock::time_point started = kT0;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const SteadyClock::time_point failed_at = started + seconds(1);
    const TransferJudge::Answer answer = judged.Fails(0, k503, failed_at);
    ASSERT_EQ(answer.kind, Kind::kRetryAt);
    EXPECT_EQ(answer.at, failed_at + holds[attempt - 1]);
    judged.Received(1, failed_at + milliseconds(100));
    if (attempt < 4) {
      ASSERT_TRUE(judged.Starts(0, answer.at));
      started = answer.at;
      continue;
    }
    const TransferJudge::Answer last = judged.Due(0, answer.at);
    EXPECT_EQ(last.kind, Kind::kFail);
    EXPECT_EQ(last.error, engine::kErrorHttpStatus);
    EXPECT_EQ(last.why, k503.why + " after 4 attempts");
  }

  ASSERT_TRUE(judged.Starts(2, started));
  const SteadyClock::time_point failed_at = started + seconds(1);
  EXPECT_EQ(judged.Fails(2, k503, failed_at).kind, Kind::kRetryAt);
  judged.Received(1, failed_at + milliseconds(100));
  EXPECT_TRUE(judged.Starts(2, failed_at + milliseconds(250)));
}

// An attempt that got bytes is a failure of the file, but its count starts
// afresh from it: three failures before it do not end the session with it,
// three after it do.
TEST(TransferJudge, BytesOfTheFileStartItsCountAfresh) {
  Judged judged(seconds(60));
  ASSERT_TRUE(judged.Starts(1, kT0));
  ASSERT_TRUE(judged.Starts(0, kT0));
  SteadyClock::time_point at = kT0;
  for (int failure = 1; failure <= 7; ++failure) {
    SCOPED_TRACE(failure);
    const bool got_bytes = failure == 4;
    if (got_bytes) judged.Received(0, at + milliseconds(500));
    at += seconds(1);
    const TransferJudge::Answer answer = judged.Fails(0, kCutShort, at);
    ASSERT_EQ(answer.kind, Kind::kRetryAt);
    if (got_bytes) {
      EXPECT_EQ(answer.at, at + milliseconds(250));
    }
    judged.Received(1, at + milliseconds(100));
    at = answer.at;
    const TransferJudge::Answer due = judged.Due(0, at);
    if (failure < 7) {
      ASSERT_EQ(due.kind, Kind::kRetryAt) << due.why;
    } else {
      EXPECT_EQ(due.kind, Kind::kFail);
      EXPECT_EQ(due.why, kCutShort.why + " after 4 attempts");
    }
  }
}

// Bytes count as the server's answer only once they keep the least pace
// (60 s window, 64 bytes a second). Then f0.bin's failure is its own, and
// the server's patience (30 s) runs from its last bytes: refused next, it
// is waited for. A drip counts for nothing: the failure is the server's, its
// patience ran from the first request and is over, and its one try fails
// the session.
TEST(TransferJudge, DrippedBytesAreNotTheServersAnswer) {
  const struct {
    const char* name;
    uint64_t bytes;
    milliseconds every;
    seconds cut_at;  // 0: until it is too slow
    bool counted;
  } cases[] = {
      {"one byte every 3 s", 1, milliseconds(3000), seconds(0), false},
      {"one byte every 0.9 s", 1, milliseconds(900), seconds(0), false},
      {"20 bytes a second, cut after 40 s", 20, milliseconds(1000), seconds(40), false},
      {"100 bytes a second, cut after 31 s: it kept the pace", 100, milliseconds(1000), seconds(31), true},
      {"100 bytes a second, cut after 45 s: it met the quota", 100, milliseconds(1000), seconds(45), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Judged judged(seconds(30));
    ASSERT_TRUE(judged.Starts(0, kT0));
    TransferPace pace(seconds(60), kT0);
    SteadyClock::time_point now = kT0;
    while (true) {
      now += c.every;
      pace.Advance(now, false, TransferPace::kFloorBytesPerSecond);
      if (pace.TooSlow() || (c.cut_at > seconds(0) && now - kT0 >= c.cut_at)) break;
      if (pace.Received(c.bytes, now)) judged.Received(0, now);
    }
    if (pace.KeptPace()) judged.Received(0, pace.last_bytes_at());
    const Failure failure =
        pace.TooSlow() ? Failure{engine::kErrorTransfer, "f0.bin: " + pace.TooSlowReason(), false} : kCutShort;
    const TransferJudge::Answer answer = judged.Fails(0, failure, now);
    ASSERT_EQ(answer.kind, Kind::kRetryAt);
    EXPECT_EQ(answer.at, now + milliseconds(250));
    ASSERT_TRUE(judged.Starts(0, answer.at)) << "a new attempt, or the server's try";

    const TransferJudge::Answer refused = judged.Fails(0, kRefused, answer.at + milliseconds(10));
    if (c.counted) {
      EXPECT_EQ(refused.kind, Kind::kWaitForServer);
    } else {
      EXPECT_EQ(refused.kind, Kind::kFail);
      EXPECT_EQ(refused.error, engine::kErrorTransfer);
      EXPECT_NE(refused.why.find("server http://host:80 did not answer for "), std::string::npos) << refused.why;
    }
  }
}

// The repository request is alone on its server: each failure is the
// server's, tried 1 s later and then at the end of the patience (2 s), after
// which the session fails. An answer ends the trouble for the files that
// follow on the same server.
TEST(TransferJudge, TheRepositoryRequestIsTriedAloneUntilThePatienceEnds) {
  const Failure failure{engine::kErrorRepositoryRequest, "HTTP error (HTTP status 503)", false};
  {
    Judged judged(seconds(2));
    judged.judge.RepositoryAsked(judged.server, kT0);
    const TransferJudge::Answer first = judged.judge.RepositoryFailed(judged.server, failure, kT0 + milliseconds(100));
    ASSERT_EQ(first.kind, Kind::kRetryAt);
    EXPECT_EQ(first.at, kT0 + milliseconds(1100));
    judged.judge.RepositoryAsked(judged.server, first.at);
    const TransferJudge::Answer second =
        judged.judge.RepositoryFailed(judged.server, failure, first.at + milliseconds(100));
    ASSERT_EQ(second.kind, Kind::kRetryAt);
    EXPECT_EQ(second.at, kT0 + seconds(2));
    judged.judge.RepositoryAsked(judged.server, second.at);
    const TransferJudge::Answer last =
        judged.judge.RepositoryFailed(judged.server, failure, second.at + milliseconds(100));
    ASSERT_EQ(last.kind, Kind::kFail);
    EXPECT_EQ(last.error, engine::kErrorRepositoryRequest);
    EXPECT_EQ(last.why,
              "server http://host:80 did not answer for 2.1 s (2 tries): first HTTP error (HTTP status 503); last HTTP "
              "error (HTTP status 503)");
  }
  {
    Judged judged(seconds(2));
    judged.judge.RepositoryAsked(judged.server, kT0);
    const TransferJudge::Answer first = judged.judge.RepositoryFailed(judged.server, failure, kT0 + milliseconds(100));
    ASSERT_EQ(first.kind, Kind::kRetryAt);
    EXPECT_EQ(judged.Due(0, first.at - milliseconds(1)).kind, Kind::kWaitForServer);
    judged.judge.RepositoryAsked(judged.server, first.at);
    judged.judge.RepositoryAnswered(judged.server, first.at + milliseconds(100), first.at);
    EXPECT_TRUE(judged.Starts(0, first.at + milliseconds(200)));
    EXPECT_TRUE(judged.Starts(1, first.at + milliseconds(200)));
  }
}

}  // namespace
