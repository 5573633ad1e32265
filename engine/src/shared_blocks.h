// Allocation helpers over the bound allocator: every engine block is shared and zero-filled, so its
// handle reaches the same bytes in every process attached to the instance.
#pragma once

#include <cstdint>

#include "engine_library.h"

namespace vxk {

inline constexpr uint32_t kEngineBlockFlags = 0x2042;  // shared, zero-filled
inline constexpr uint32_t kEngineReAllocFlags = 2;

inline CorvMemHandle AllocateSharedBlock(uint32_t size) { return CorvMem().alloc(kEngineBlockFlags, size); }

// The resized block's handle (a shared block moves), or 0 with the old block still valid.
inline CorvMemHandle ReAllocateSharedBlock(CorvMemHandle handle, uint32_t size) {
  return CorvMem().reAlloc(handle, size, kEngineReAllocFlags);
}

// Frees the block a handle names, if any; returns 0, the handle's new value. Taken and given by value because
// handle fields of the packed records may lie unaligned.
[[nodiscard]] inline CorvMemHandle FreeSharedBlock(CorvMemHandle handle) {
  if (handle != 0) CorvMem().free(handle);
  return 0;
}

// The block's bytes in this process; null for 0 or a block that cannot be reached. Blocks never move
// while allocated, so the address stays valid until the block is freed.
template <typename T = void>
T* LockSharedBlock(CorvMemHandle handle) {
  return handle ? static_cast<T*>(CorvMem().lock(handle)) : nullptr;
}

inline uint32_t SharedBlockSize(CorvMemHandle handle) { return handle ? CorvMem().size(handle) : 0; }

}  // namespace vxk
