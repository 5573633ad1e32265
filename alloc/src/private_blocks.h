// Private blocks: memory of this process's ordinary heap, named by an index into a per-process table
// (an address does not fit a 32-bit handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace corvmem {

class PrivateBlocks {
 public:
  PrivateBlocks() = default;
  PrivateBlocks(const PrivateBlocks&) = delete;
  PrivateBlocks& operator=(const PrivateBlocks&) = delete;
  ~PrivateBlocks();

  // A new block of `bytes`; 0 when no memory can be had.
  uint32_t allocate(std::size_t bytes);
  // Resizes in place of the same handle; false (block untouched) when no memory can be had.
  bool resize(uint32_t handle, std::size_t bytes);
  bool free(uint32_t handle);
  // The block's memory and its length; null for a handle that names no live block.
  std::byte* resolve(uint32_t handle, std::size_t& bytes);

 private:
  struct Block {
    std::byte* memory = nullptr;
    std::size_t bytes = 0;
  };
  Block* find(uint32_t handle);

  std::mutex mutex_;
  std::vector<Block> blocks_{Block{}};  // entry 0 stays empty: handle 0 is no block
  std::vector<uint32_t> unused_;
};

}  // namespace corvmem
