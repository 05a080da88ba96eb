#include "engine/block_pool.h"

#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using engine::BlockPool;

TEST(BlockPoolTest, APieceTakesTheBlocksItsBytesFill) {
  const struct {
    size_t size;
    size_t blocks;
  } cases[] = {
      {0, 0},
      {1, 1},
      {BlockPool::kBlockBytes, 1},
      {BlockPool::kBlockBytes + 1, 2},
      {BlockPool::kBlocks * BlockPool::kBlockBytes, BlockPool::kBlocks},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockPool::BlocksFor(c.size), c.blocks) << c.size;
}

// Every block can be taken once, each with bytes of its own, and then no
// more until one is given back.
TEST(BlockPoolTest, EachBlockIsTakenOnceUntilGivenBack) {
  BlockPool pool;
  std::set<uint32_t> taken;
  for (size_t i = 0; i < BlockPool::kBlocks; ++i) {
    ASSERT_TRUE(pool.HasRoom(1));
    const uint32_t block = pool.Take();
    EXPECT_TRUE(taken.insert(block).second) << "block " << block << " taken twice";
    std::memset(pool.Bytes(block), static_cast<int>(block), BlockPool::kBlockBytes);
  }
  EXPECT_FALSE(pool.HasRoom(1));
  EXPECT_TRUE(pool.HasRoom(0));
  for (const uint32_t block : taken) {
    const char* bytes = pool.Bytes(block);
    EXPECT_EQ(bytes[0], static_cast<char>(block));
    EXPECT_EQ(bytes[BlockPool::kBlockBytes - 1], static_cast<char>(block)) << "blocks overlap";
  }
  pool.GiveBack({*taken.begin()});
  EXPECT_TRUE(pool.HasRoom(BlockPool::kBlockBytes));
  EXPECT_FALSE(pool.HasRoom(BlockPool::kBlockBytes + 1));
}

// The blocks given back are taken again, in the order they were given back,
// before a new one is made: a pool whose pieces never wait more than three
// blocks at a time keeps three blocks resident.
TEST(BlockPoolTest, TheBlocksGivenBackAreTakenAgainBeforeANewOneIsMade) {
  BlockPool pool;
  EXPECT_EQ(pool.made(), 0u) << "made before taken";
  std::vector<uint32_t> first;
  for (int i = 0; i < 3; ++i) first.push_back(pool.Take());
  for (int round = 0; round < 5; ++round) {
    pool.GiveBack(first);
    std::vector<uint32_t> again;
    for (int i = 0; i < 3; ++i) again.push_back(pool.Take());
    EXPECT_EQ(again, first) << "round " << round;
  }
  EXPECT_EQ(pool.made(), 3u);
  pool.GiveBack({first[2]});
  EXPECT_EQ(pool.Take(), first[2]) << "the last one given back is the next one taken";
  EXPECT_EQ(pool.made(), 3u);
}

}  // namespace
