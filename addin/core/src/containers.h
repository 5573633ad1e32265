// The add-in's two containers: the GrowableArray, whose element size the caller passes on every call and
// which grows by a quarter, and the BlockPool, a chain of 64 KB blocks handing out small pieces that are
// only freed as a whole. Both give up the memory reserve and retry once when the heap is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestra {

struct GrowableArray {
  int32_t reserved;  // only ever set to 0
  int32_t capacity;
  int32_t count;  // one more than the highest index used
  void* data;
};

void InitArray(GrowableArray* array);
// The address of element `index`, raising the count and growing the storage as needed (new elements
// zero-filled). When the storage cannot be had even after giving up the reserve, the address of a
// zeroed spare element that absorbs the caller's reads and writes; ArrayHasStorage() then tells.
void* ArrayElementAt(GrowableArray* array, int32_t index, std::size_t elementSize);
void GrowArray(GrowableArray* array, std::size_t elementSize);
void FreeArray(GrowableArray* array);
bool ArrayHasStorage(const GrowableArray* array);
// Inserts into an array of doubles kept in ascending order; equal values keep the newest first.
void InsertSortedDouble(GrowableArray* array, double value);

inline constexpr std::size_t kBlockSize = 65536;

struct BlockPool {
  std::byte* firstBlock;
  std::byte* currentBlock;
  std::size_t used;  // bytes taken in the current block, its link word included
};

void InitBlockPool(BlockPool* pool);
// n bytes (at most kBlockSize - link word), or null when no block can be had.
void* BlockPoolAlloc(BlockPool* pool, std::size_t n);
void RewindBlockPool(BlockPool* pool);
void FreeBlockPool(BlockPool* pool);

// The memory held back for the containers' one retry: SetMemoryReserve frees the block held and, for a
// positive size, takes a new one of that many bytes (tree evaluation holds 1 MB while it runs).
void SetMemoryReserve(int32_t size);
std::size_t MemoryReserveSize();

// Tests replace the heap's allocation to see the retry (null restores the C heap).
using Reallocator = void* (*)(void* old, std::size_t size);
Reallocator SetContainerReallocator(Reallocator reallocator);

}  // namespace kestra
