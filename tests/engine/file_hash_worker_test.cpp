/*
 * Tests FileHashWorker, which hashes several files at once from byte pieces fed under numbered
 * tickets and hands back one SHA-256 result per ticket. For each ticket a test calls Begin,
 * optionally with an open file and a count of bytes already on disk, then Feed for the rest, then
 * Finish with the expected total. Results come back through TakeResults, and a wake callback
 * passed to the constructor runs on the worker's thread. The tests cover reading the on-disk part
 * first, interleaved tickets, size mismatches, a full buffer pool, and Stop.
 */
#include "engine/file_hash_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "engine/sha256_hasher.h"
#include "platform/folder_handle.h"

namespace {

using engine::FileHashWorker;
using namespace std::chrono_literals;

// Reference digest computed directly with the hasher, for comparison with the worker's results.
std::string Sha256(const std::string& bytes) {
  engine::Sha256Hasher hasher;
  hasher.Update(bytes.data(), bytes.size());
  return hasher.FinishHex();
}

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Unsigned 32-bit arithmetic wraps, so the same seed always yields the same bytes and different
  // seeds yield different data.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // Each byte is the top 8 bits of the updated state.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Waits (at most 10 s) until `count` results have come, and returns them.
std::vector<FileHashWorker::Result> Collect(FileHashWorker& worker, size_t count) {
  std::vector<FileHashWorker::Result> all;
  worker.Announce();
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  // Returns early once `count` results arrive; after the deadline it may return fewer, which the
  // callers' size assertions catch.
  while (all.size() < count && std::chrono::steady_clock::now() < give_up) {
    for (auto& result : worker.TakeResults()) all.push_back(std::move(result));
    std::this_thread::sleep_for(1ms);
  }
  return all;
}

platform::OpenFile OpenForReading(const TempFolder& folder, const std::string& name) {
  const platform::FolderHandle handle = platform::FolderHandle::Open(folder.path(), false);
  return platform::OpenFile(handle.OpenOwnFile(name, platform::FolderHandle::Access::kRead));
}

// Feeds `bytes` in pieces of `piece`, waiting while the ring is full.
void FeedAll(FileHashWorker& worker, uint32_t ticket, const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece may be shorter: "wrong bytes" (11 bytes) in pieces of 3 feeds 3, 3, 3 and
    // then 2.
    const size_t size = std::min(piece, bytes.size() - at);
    while (!worker.Feed(ticket, bytes.data() + at, size)) std::this_thread::sleep_for(100us);
  }
}

// Several files at once, their pieces interleaved as transfers deliver them;
// the part of a file written before is read back from the disk first.
TEST(FileHashWorker, HashesTheBytesFedAfterThePartWrittenBefore) {
  TempFolder folder;
  // big is 3145728 bytes, and only its first 1000000 go to disk, so the worker must read that part
  // back before hashing the fed remainder.
  const std::string big = Pattern(3 << 20, 1), other = Pattern(700000, 2);
  folder.WriteFile("written", big.substr(0, 1000000));
  folder.WriteFile("short", "ab");
  std::atomic<int> wakes{0};
  FileHashWorker worker([&] { ++wakes; });

  worker.Begin(0, OpenForReading(folder, "written"), 1000000);  // continues what an earlier session wrote
  worker.Begin(1, platform::OpenFile(), 0);
  // Both offsets advance each pass, so big's 2145728 remaining bytes take 33 passes and other's
  // 700000 bytes take 43, giving interleaved feeds for as long as both last.
  for (size_t at = 1000000, other_at = 0; at < big.size() || other_at < other.size(); at += 65536, other_at += 16384) {
    if (at < big.size()) FeedAll(worker, 0, big.substr(at, 65536), 65536);
    if (other_at < other.size()) FeedAll(worker, 1, other.substr(other_at, 16384), 16384);
  }
  worker.Finish(0, big.size());
  worker.Finish(1, other.size());

  const struct {
    const char* name;
    std::function<void()> feed;
    uint64_t size;
    std::string sha256;
  } cases[] = {
      {"empty", [&] { worker.Begin(2, platform::OpenFile(), 0); }, 0, Sha256("")},
      {"started over",
       [&] {
         worker.Begin(3, platform::OpenFile(), 0);
         FeedAll(worker, 3, "wrong bytes", 3);
         // A second Begin on ticket 3 must discard the 11 bytes already fed, since the expected
         // digest covers only "abc".
         worker.Begin(3, platform::OpenFile(), 0);
         FeedAll(worker, 3, "abc", 1);
       },
       3, Sha256("abc")},
      {"fewer bytes than listed",
       [&] {
         worker.Begin(4, platform::OpenFile(), 0);
         FeedAll(worker, 4, "abc", 3);
       },
       4, ""},
      {"more bytes than listed",
       [&] {
         worker.Begin(5, platform::OpenFile(), 0);
         FeedAll(worker, 5, "abc", 3);
       },
       2, ""},
      {"written part shorter than said",
       [&] {
         // "short" holds 2 bytes on disk while Begin claims 3, so the total cannot match.
         worker.Begin(6, OpenForReading(folder, "short"), 3);
         FeedAll(worker, 6, "c", 1);
       },
       4, ""},
      {"written part not readable",
       [&] {
         // A default OpenFile cannot supply the 2 bytes said to be written already.
         worker.Begin(7, platform::OpenFile(), 2);
         FeedAll(worker, 7, "c", 1);
       },
       3, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].feed();
    // Tickets 2 through 7 follow the order of cases, so results[i + 2] lines up with cases[i].
    worker.Finish(static_cast<uint32_t>(i + 2), cases[i].size);
  }

  const auto results = Collect(worker, 2 + std::size(cases));
  ASSERT_EQ(results.size(), 2 + std::size(cases));
  EXPECT_EQ(results[0].ticket, 0u);
  EXPECT_EQ(results[0].sha256, Sha256(big));
  EXPECT_EQ(results[1].ticket, 1u);
  EXPECT_EQ(results[1].sha256, Sha256(other));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(results[i + 2].ticket, i + 2) << "results come in the order finished";
    EXPECT_EQ(results[i + 2].sha256, cases[i].sha256) << cases[i].name;
  }
  EXPECT_GE(wakes.load(), 1) << "no wake for the results";
}

// While the thread is held up the pool fills: a piece that does not fit is
// refused whole, and once the thread catches up it is woken for and taken.
TEST(FileHashWorker, AFullPoolRefusesPiecesUntilTheThreadCatchesUp) {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = true;
  std::atomic<int> wakes{0};
  // The wake blocks until hold is cleared, stalling the worker's thread inside its first wake.
  FileHashWorker worker([&] {
    ++wakes;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !hold; });
  });
  worker.Begin(0, platform::OpenFile(), 0);
  worker.Finish(0, 0);  // its result's wake holds the thread up
  worker.Announce();
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (wakes.load() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(wakes.load(), 1);

  const std::string piece = Pattern(100000, 3);
  std::string fed;
  worker.Begin(1, platform::OpenFile(), 0);
  while (worker.Feed(1, piece.data(), piece.size())) fed += piece;
  EXPECT_EQ(fed.size(), piece.size() * FileHashWorker::kBlocks) << "a block for each piece";
  EXPECT_FALSE(worker.HasRoom(1));

  {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
  }
  // Lets the held thread go, so it can drain the pool and wake again.
  changed.notify_all();
  while (wakes.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  EXPECT_GE(wakes.load(), 2) << "no wake when room came free";
  ASSERT_TRUE(worker.Feed(1, piece.data(), piece.size()));
  fed += piece;
  // fed now holds kBlocks + 1 pieces, and that byte count is given as the total.
  worker.Finish(1, fed.size());
  const auto results = Collect(worker, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].sha256, Sha256(fed));
}

TEST(FileHashWorker, NothingComesAfterStop) {
  TempFolder folder;
  // Each of the four tickets must read 64 MiB from disk, so Stop is expected to arrive before all
  // of them finish.
  folder.WriteFile("file", std::string(64 << 20, 'y'));
  std::atomic<int> wakes{0};
  FileHashWorker worker([&] { ++wakes; });
  for (uint32_t i = 0; i < 4; ++i) {
    worker.Begin(i, OpenForReading(folder, "file"), 64 << 20);
    worker.Finish(i, 64 << 20);
  }
  worker.Stop();
  // Counted after Stop, so any later wake would show the thread still delivering.
  const int wakes_at_stop = wakes.load();
  EXPECT_LT(worker.TakeResults().size(), 4u) << "queued work is dropped";
  worker.Begin(9, platform::OpenFile(), 0);  // refused once stopped
  worker.Finish(9, 0);
  // Gives a still-running thread time to produce a result or a wake if Stop had not ended it.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(worker.TakeResults().empty());
  EXPECT_EQ(wakes.load(), wakes_at_stop);
}

}  // namespace
