#include "engine/received_file_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "engine/sha256_hasher.h"
#include "engine/support/engine_harness.h"
#include "platform/folder_handle.h"

namespace {

using engine::ReceivedFileWorker;
using engine::Sha256Digest;
using Hashing = engine::ReceivedFileWorker::Hashing;
using namespace std::chrono_literals;

std::optional<Sha256Digest> Sha256(const std::string& bytes) {
  engine::Sha256Hasher hasher;
  hasher.Update(bytes.data(), bytes.size());
  return hasher.Finish();
}

// Waits (at most 10 s) until `count` results have come, and returns them.
std::vector<ReceivedFileWorker::Result> Collect(ReceivedFileWorker& worker, size_t count) {
  std::vector<ReceivedFileWorker::Result> all;
  worker.Announce();
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (all.size() < count && std::chrono::steady_clock::now() < give_up) {
    for (auto& result : worker.TakeResults()) all.push_back(std::move(result));
    std::this_thread::sleep_for(1ms);
  }
  return all;
}

// The worker's wake call, held at the first wake until Open(): a result's
// wake holds the worker's threads up, so that the pool fills behind them.
class WakeGate {
 public:
  std::function<void()> Wake() {
    return [this] {
      ++wakes_;
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !hold_; });
    };
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  // Waits (at most 10 s) until the worker has woken `count` times.
  int WaitForWakes(int count) const {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (wakes_.load() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    return wakes_.load();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = true;
  std::atomic<int> wakes_{0};
};

class ReceivedFileWorkerTest : public ::testing::Test {
 protected:
  platform::OpenFile ForReading(const std::string& name) const {
    return platform::OpenFile(Folder().OpenOwnFile(name, platform::FolderHandle::Access::kRead));
  }
  platform::OpenFile ForAppending(const std::string& name) const {
    return platform::OpenFile(Folder().OpenOwnFile(name, platform::FolderHandle::Access::kAppend));
  }
  platform::OpenFile NewFile(const std::string& name) const {
    return platform::OpenFile(Folder().CreateNewFile(name, 0644));
  }
  platform::FolderHandle Folder() const { return platform::FolderHandle::Open(folder_.path(), false); }

  // Feeds `bytes` in pieces of `piece`, waiting while the pool is full.
  static void FeedAll(ReceivedFileWorker& worker, uint32_t ticket, const std::string& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t size = std::min(piece, bytes.size() - at);
      while (!worker.Feed(ticket, bytes.data() + at, size)) std::this_thread::sleep_for(100us);
    }
  }

  TempFolder folder_;
};

// Several files at once, their pieces interleaved as transfers deliver them:
// each is written where it belongs and hashed, the part an earlier session
// wrote read back first; a file that was closed short goes on where it was.
TEST_F(ReceivedFileWorkerTest, WritesAndHashesTheBytesFedAfterThePartWrittenBefore) {
  const std::string big = PatternBytes(3 << 20, 1), other = PatternBytes(700000, 2);
  folder_.WriteFile("big", big.substr(0, 1000000));
  std::atomic<int> wakes{0};
  ReceivedFileWorker worker([&] { ++wakes; });

  worker.Open(0, ForAppending("big"), Hashing::kSha256, 1000000, ForReading("big"));  // continued
  worker.Open(1, NewFile("other"), Hashing::kSha256);
  for (size_t at = 1000000, other_at = 0; at < big.size() || other_at < other.size(); at += 65536, other_at += 16384) {
    if (at < big.size()) FeedAll(worker, 0, big.substr(at, 65536), 65536);
    if (other_at == 16384 * 20) {
      // A transfer cut short, continued by another.
      worker.Close(1);
      EXPECT_FALSE(worker.ReadsBack(1, other_at));
      worker.Open(1, ForAppending("other"), Hashing::kSha256, other_at);
    }
    if (other_at < other.size()) FeedAll(worker, 1, other.substr(other_at, 16384), 16384);
  }
  worker.Finish(0, big.size());
  worker.Finish(1, other.size());
  const auto results = Collect(worker, 3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].finished) << "the close comes first";
  EXPECT_TRUE(results[0].written);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(results[i].finished);
    EXPECT_TRUE(results[i].written);
  }
  EXPECT_EQ(results[1].ticket, 0u);
  EXPECT_EQ(results[1].sha256, Sha256(big));
  EXPECT_EQ(results[1].facts.size, big.size());
  EXPECT_EQ(results[2].sha256, Sha256(other));
  EXPECT_TRUE(ReadFileBytes(folder_.Path("big")) == big);
  EXPECT_TRUE(ReadFileBytes(folder_.Path("other")) == other);
  EXPECT_GE(wakes.load(), 1) << "no wake for the results";
}

TEST_F(ReceivedFileWorkerTest, WhatFinishAndCloseReport) {
  folder_.WriteFile("short", "ab");
  folder_.WriteFile("read-only", "");
  const struct {
    const char* name;
    std::function<void(ReceivedFileWorker&, uint32_t)> feed;
    uint64_t size;
    std::optional<Sha256Digest> sha256;
    std::string file;  // its bytes afterwards
    bool written;
  } cases[] = {
      {"empty", [&](ReceivedFileWorker& w, uint32_t t) { w.Open(t, NewFile("empty"), Hashing::kSha256); }, 0,
       Sha256(""), "", true},
      {"sent again from the start",
       [&](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, NewFile("again"), Hashing::kSha256);
         FeedAll(w, t, "wrong bytes", 3);
         w.Truncate(t);
         FeedAll(w, t, "abc", 1);
       },
       3, Sha256("abc"), "abc", true},
      {"fewer bytes than listed",
       [&](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, NewFile("fewer"), Hashing::kSha256);
         FeedAll(w, t, "abc", 3);
       },
       4, std::nullopt, "abc", true},
      {"written part shorter than said",
       [&](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, NewFile("after-short"), Hashing::kSha256, 3, ForReading("short"));
         FeedAll(w, t, "c", 1);
       },
       4, std::nullopt, "c", true},
      {"not hashed",
       [&](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, NewFile("plain"), Hashing::kNone);
         FeedAll(w, t, "zzz", 2);
       },
       3, std::nullopt, "zzz", true},
      {"a file that takes no bytes",
       [&](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, ForReading("read-only"), Hashing::kSha256);
         FeedAll(w, t, "abc", 3);
       },
       3, Sha256("abc"), "", false},
  };
  ReceivedFileWorker worker([] {});
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].feed(worker, static_cast<uint32_t>(i));
    worker.Finish(static_cast<uint32_t>(i), cases[i].size);
  }
  const auto results = Collect(worker, std::size(cases));
  ASSERT_EQ(results.size(), std::size(cases));
  const char* files[] = {"empty", "again", "fewer", "after-short", "plain", "read-only"};
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].ticket, i) << "results come in the order finished";
    EXPECT_EQ(results[i].sha256, cases[i].sha256);
    EXPECT_EQ(results[i].written, cases[i].written);
    EXPECT_EQ(ReadFileBytes(folder_.Path(files[i])), cases[i].file);
  }
}

// The worker alone says whether a file's hash goes on: only after an Open of
// it that no Finish ended, and only when the caller says the file is not
// empty; otherwise the hash starts over with the bytes the file holds, read
// back (ReadsBack tells the caller to open them).
TEST_F(ReceivedFileWorkerTest, AHashGoesOnOnlyAfterAnOpenNoFinishEndedAndWhileTheFileHoldsBytes) {
  folder_.WriteFile("before", "abc");  // what an earlier session wrote
  const struct {
    const char* name;
    std::function<void(ReceivedFileWorker&, uint32_t)> earlier;  // this session, before the Open
    uint64_t have;                                               // the bytes the file holds when opened
    bool reads_back;
    std::optional<Sha256Digest> sha256;  // once "def" is fed
  } cases[] = {
      {"first opened with a part written before", [](ReceivedFileWorker&, uint32_t) {}, 3, true, Sha256("abcdef")},
      {"opened again after a transfer closed short",
       [](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, platform::OpenFile(), Hashing::kSha256);
         FeedAll(w, t, "abc", 3);
         w.Close(t);
       },
       3, false, Sha256("abcdef")},
      {"opened again empty, its file made anew",
       [](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, platform::OpenFile(), Hashing::kSha256);
         FeedAll(w, t, "xyz", 3);
         w.Close(t);
       },
       0, false, Sha256("def")},
      {"opened again after its Finish",
       [](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, platform::OpenFile(), Hashing::kSha256);
         FeedAll(w, t, "xyz", 3);
         w.Finish(t, 3);
       },
       3, true, Sha256("abcdef")},
      {"not hashed before",
       [](ReceivedFileWorker& w, uint32_t t) {
         w.Open(t, platform::OpenFile(), Hashing::kNone);
         FeedAll(w, t, "xyz", 3);
         w.Close(t);
       },
       3, true, Sha256("abcdef")},
  };
  ReceivedFileWorker worker([] {});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto ticket = static_cast<uint32_t>(i);
    cases[i].earlier(worker, ticket);
    const bool reads_back = worker.ReadsBack(ticket, cases[i].have);
    EXPECT_EQ(reads_back, cases[i].reads_back);
    worker.Open(ticket, platform::OpenFile(), Hashing::kSha256, cases[i].have,
                reads_back ? ForReading("before") : platform::OpenFile());
    FeedAll(worker, ticket, "def", 3);
    worker.Finish(ticket, cases[i].have + 3);
  }
  // A result for each Finish and each Close.
  std::vector<std::optional<Sha256Digest>> last(std::size(cases));
  for (const auto& result : Collect(worker, 9)) {
    if (result.finished) last[result.ticket] = result.sha256;
  }
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(last[i], cases[i].sha256) << cases[i].name;
}

// A file complete on disk is hashed from the disk alone, whatever an earlier
// transfer of it fed this session.
TEST_F(ReceivedFileWorkerTest, AFileCompleteOnDiskIsHashedFromItsBytesReadBack) {
  folder_.WriteFile("complete", "abcdef");
  ReceivedFileWorker worker([] {});
  worker.Open(0, platform::OpenFile(), Hashing::kSha256);
  FeedAll(worker, 0, "abcxyz", 3);
  worker.Close(0);
  worker.OpenComplete(0, ForReading("complete"), 6);
  worker.Finish(0, 6);
  const auto results = Collect(worker, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].finished);
  EXPECT_EQ(results[1].sha256, Sha256("abcdef"));
}

// While the thread is held up the pool fills: a piece that does not fit is
// refused whole, and once the thread catches up it is woken for and taken.
TEST_F(ReceivedFileWorkerTest, AFullPoolRefusesPiecesUntilTheThreadCatchesUp) {
  WakeGate gate;
  ReceivedFileWorker worker(gate.Wake());
  worker.Open(0, platform::OpenFile(), Hashing::kSha256);
  worker.Finish(0, 0);  // its result's wake holds the thread up
  worker.Announce();
  ASSERT_EQ(gate.WaitForWakes(1), 1);

  const std::string piece = PatternBytes(100000, 3);
  std::string fed;
  worker.Open(1, NewFile("full"), Hashing::kSha256);
  while (worker.Feed(1, piece.data(), piece.size())) fed += piece;
  EXPECT_EQ(fed.size(), piece.size() * ReceivedFileWorker::kBlocks) << "a block for each piece";
  EXPECT_FALSE(worker.HasRoom(1));
  gate.Open();
  EXPECT_GE(gate.WaitForWakes(2), 2) << "no wake when room came free";
  ASSERT_TRUE(worker.Feed(1, piece.data(), piece.size()));
  fed += piece;
  worker.Finish(1, fed.size());
  const auto results = Collect(worker, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].sha256, Sha256(fed));
  EXPECT_TRUE(ReadFileBytes(folder_.Path("full")) == fed);
}

// libcurl hands bytes over 16 KB at a time: the pieces of one file that wait
// together share blocks, so that the pool holds its whole size of them.
TEST_F(ReceivedFileWorkerTest, SmallPiecesOfAFileFillTheBlocks) {
  WakeGate gate;
  ReceivedFileWorker worker(gate.Wake());
  worker.Open(0, platform::OpenFile(), Hashing::kNone);
  worker.Close(0);  // its result's wake holds the writing thread, and so both, up
  worker.Announce();
  ASSERT_EQ(gate.WaitForWakes(1), 1);

  const std::string piece = PatternBytes(16384, 4);
  std::string fed;
  worker.Open(1, NewFile("small"), Hashing::kSha256);
  while (worker.Feed(1, piece.data(), piece.size())) fed += piece;
  EXPECT_EQ(fed.size(), ReceivedFileWorker::kBlockBytes * ReceivedFileWorker::kBlocks);
  gate.Open();
  worker.Finish(1, fed.size());
  const auto results = Collect(worker, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].sha256, Sha256(fed));
  EXPECT_TRUE(ReadFileBytes(folder_.Path("small")) == fed);
}

TEST_F(ReceivedFileWorkerTest, NothingIsWrittenOrComesAfterStop) {
  folder_.WriteFile("file", std::string(64 << 20, 'y'));
  std::atomic<int> wakes{0};
  ReceivedFileWorker worker([&] { ++wakes; });
  for (uint32_t i = 0; i < 4; ++i) {
    worker.OpenComplete(i, ForReading("file"), 64 << 20);
    worker.Finish(i, 64 << 20);
  }
  worker.Open(9, NewFile("late"), Hashing::kSha256);
  const std::string piece(100000, 'p');
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(worker.Feed(9, piece.data(), piece.size()));
  worker.Stop();
  const int wakes_at_stop = wakes.load();
  const std::string late = ReadFileBytes(folder_.Path("late"));
  EXPECT_LT(worker.TakeResults().size(), 4u) << "queued work is dropped";
  worker.Open(10, platform::OpenFile(), Hashing::kSha256);  // refused once stopped
  worker.Finish(10, 0);
  EXPECT_TRUE(worker.Feed(9, piece.data(), piece.size()));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(worker.TakeResults().empty());
  EXPECT_EQ(wakes.load(), wakes_at_stop);
  EXPECT_EQ(ReadFileBytes(folder_.Path("late")), late);
}

}  // namespace
