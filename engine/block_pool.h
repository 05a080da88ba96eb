#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The blocks that received bytes wait in between the thread that receives
// them and the two threads that write and hash them (received_file_worker.h).
// The pool has no lock of its own: every call but Bytes is made under the
// lock of the queues that hand its blocks on. The filling thread (the one
// that receives) takes free blocks and copies the bytes into them; the
// writing thread and then the hashing thread read a block after taking its
// request from a queue under that lock, and the hashing thread, the last to
// read it, gives it back.
//
// A block is made when it is first taken, and not zeroed: its pages are
// touched only as far as bytes fill it. The free blocks are kept as a stack:
// the blocks given back are the next ones taken, before any other, and a
// block never taken is made only when every block made before is waiting.
// So a block comes back while its pages are resident, and the pool's
// resident pages are only as many blocks as ever waited at once (taking the
// block that has been free longest would cycle through all of them and keep
// every one resident).
namespace engine {

class BlockPool {
 public:
  static constexpr size_t kBlockBytes = 128 * 1024;
  static constexpr size_t kBlocks = 32;

  BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // How many blocks `size` bytes take.
  static constexpr size_t BlocksFor(size_t size) { return (size + kBlockBytes - 1) / kBlockBytes; }
  // Whether `size` bytes find blocks enough now.
  bool HasRoom(size_t size) const { return BlocksFor(size) <= free_.size(); }
  // A free block, made when first taken; HasRoom says there is one.
  uint32_t Take();
  // The kBlockBytes bytes of a block taken. The block's memory is made by
  // the filling thread before its request is queued; a stage reads it only
  // after taking that request under the queues' lock.
  char* Bytes(uint32_t block) const { return blocks_[block].get(); }
  // Gives back `blocks`, in the order their bytes were taken up: they are
  // taken again in that order, the first of them next.
  void GiveBack(const std::vector<uint32_t>& blocks);
  // The blocks made so far (their pages resident).
  size_t made() const;

 private:
  // Never resized: a block's slot is written only by the filling thread.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<uint32_t> free_;  // the next one taken last
};

}  // namespace engine
