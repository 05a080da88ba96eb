#include "engine/file_hash_worker.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace {

using engine::FileHashWorker;

// Waits (at most 10 s) until `count` results have come, and returns them.
std::vector<FileHashWorker::Result> Collect(FileHashWorker& worker, size_t count) {
  std::vector<FileHashWorker::Result> all;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (all.size() < count && std::chrono::steady_clock::now() < give_up) {
    for (auto& result : worker.TakeResults()) all.push_back(std::move(result));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(FileHashWorker, AFileIsHashedOnlyWhenItHasExactlyTheListedSize) {
  TempFolder folder;
  folder.WriteFile("abc", "abc");
  folder.WriteFile("empty", "");
  const std::string big(3 << 20, 'x');  // more than one read
  folder.WriteFile("big", big);
  const struct {
    const char* file;
    uint64_t size;
    const char* sha256;
  } cases[] = {
      {"abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"empty", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"big", 3 << 20, "3bea8a9a07c1e8dcaa4c1b816815c35a29b4fb585ba6ecc70ea44840a794cfb3"},
      {"abc", 2, ""},        // longer than listed
      {"abc", 4, ""},        // shorter than listed
      {"missing", 3, ""},    // cannot be read
  };
  std::atomic<int> wakes{0};
  FileHashWorker worker([&] { ++wakes; });
  for (size_t i = 0; i < std::size(cases); ++i) worker.Add(i, folder.Path(cases[i].file), cases[i].size);
  const auto results = Collect(worker, std::size(cases));
  ASSERT_EQ(results.size(), std::size(cases));
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].ticket, i) << "results come in the order asked for";
    EXPECT_EQ(results[i].sha256, cases[i].sha256) << cases[i].file << " listed with " << cases[i].size;
  }
  EXPECT_EQ(wakes.load(), static_cast<int>(std::size(cases))) << "one wake a result";
}

TEST(FileHashWorker, NothingComesAfterStop) {
  TempFolder folder;
  folder.WriteFile("file", std::string(8 << 20, 'y'));
  std::atomic<int> wakes{0};
  FileHashWorker worker([&] { ++wakes; });
  for (size_t i = 0; i < 20; ++i) worker.Add(i, folder.Path("file"), 8 << 20);
  worker.Stop();
  const int wakes_at_stop = wakes.load();
  const size_t results_at_stop = worker.TakeResults().size();
  EXPECT_LT(results_at_stop, 20u) << "queued work is dropped";
  worker.Add(99, folder.Path("file"), 8 << 20);  // refused once stopped
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(worker.TakeResults().empty());
  EXPECT_EQ(wakes.load(), wakes_at_stop);
}

}  // namespace
