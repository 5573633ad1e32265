/*
 * Hands out malloc memory under handles that index a table of blocks. An entry with null memory is
 * vacant: free() clears it and keeps its index for allocate() to reuse, and find() rejects it. One
 * mutex guards the table and the list of unused indexes, and find() relies on its caller holding
 * it.
 */
#include "private_blocks.h"

#include <cstdlib>

namespace corvmem {
namespace {
// Keeps the top bit clear, as kSharedBit marks the handles of shared blocks.
constexpr uint32_t kPrivateHandleLimit = 0x7FFFFFFF;
}

PrivateBlocks::~PrivateBlocks() {
  for (Block& block : blocks_) std::free(block.memory);
}

PrivateBlocks::Block* PrivateBlocks::find(uint32_t handle) {
  if (handle == 0 || handle >= blocks_.size() || !blocks_[handle].memory) return nullptr;
  return &blocks_[handle];
}

uint32_t PrivateBlocks::allocate(std::size_t bytes) {
  auto* memory = static_cast<std::byte*>(std::malloc(bytes));
  if (!memory) return 0;
  std::lock_guard lock(mutex_);
  uint32_t handle;
  if (!unused_.empty()) {
    handle = unused_.back();
    unused_.pop_back();
  } else if (blocks_.size() <= kPrivateHandleLimit) {
    handle = static_cast<uint32_t>(blocks_.size());
    blocks_.emplace_back();
  } else {
    std::free(memory);
    return 0;
  }
  blocks_[handle] = Block{memory, bytes};
  return handle;
}

bool PrivateBlocks::resize(uint32_t handle, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  Block* block = find(handle);
  if (!block) return false;
  // A failed realloc leaves the old memory alone, so the entry still describes a live block.
  auto* memory = static_cast<std::byte*>(std::realloc(block->memory, bytes));
  if (!memory) return false;
  *block = Block{memory, bytes};
  return true;
}

bool PrivateBlocks::free(uint32_t handle) {
  std::lock_guard lock(mutex_);
  Block* block = find(handle);
  if (!block) return false;
  std::free(block->memory);
  *block = Block{};
  unused_.push_back(handle);
  return true;
}

std::byte* PrivateBlocks::resolve(uint32_t handle, std::size_t& bytes) {
  std::lock_guard lock(mutex_);
  Block* block = find(handle);
  if (!block) return nullptr;
  bytes = block->bytes;
  return block->memory;
}

}  // namespace corvmem
