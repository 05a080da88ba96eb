/*
 * Keeps blocks that are made on their first Take, plus a stack of free indices; GiveBack pushes in
 * reverse, so the first block given back is taken next.
 */
#include "engine/block_pool.h"

namespace engine {

BlockPool::BlockPool() : blocks_(kBlocks) {
  free_.reserve(kBlocks);
  // Pushed highest first, so block 0 is on top and taken first.
  for (size_t i = kBlocks; i-- > 0;) free_.push_back(static_cast<uint32_t>(i));
}

uint32_t BlockPool::Take() {
  const uint32_t block = free_.back();
  free_.pop_back();
  if (!blocks_[block]) blocks_[block].reset(new char[kBlockBytes]);
  return block;
}

void BlockPool::GiveBack(const std::vector<uint32_t>& blocks) {
  free_.insert(free_.end(), blocks.rbegin(), blocks.rend());
}

size_t BlockPool::made() const {
  size_t made = 0;
  for (const auto& block : blocks_) made += block ? 1 : 0;
  return made;
}

}  // namespace engine
