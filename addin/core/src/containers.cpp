/*
 * Grows untyped arrays on demand and hands out pieces of chained memory blocks, both through one
 * allocation path. When the allocator returns null, that path frees the memory reserve shared by
 * both containers and asks once more. Arrays must start zeroed and pools through InitBlockPool,
 * since a null pointer is what tells the code that no storage exists yet. Pieces of a pool cannot
 * be freed singly; they go with a rewind or with the whole pool.
 */
#include "containers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestra {
namespace {

void* HeapRealloc(void* old, std::size_t size) { return std::realloc(old, size); }

Reallocator reallocate = &HeapRealloc;
void* reserve = nullptr;
std::size_t reserveSize = 0;

// One request, repeated once after giving up the reserve.
void* Request(void* old, std::size_t size) {
  void* memory = reallocate(old, size);
  if (memory == nullptr) {
    // A failed realloc leaves `old` intact, so the same pointer can be passed again. The reserve
    // is then gone until SetMemoryReserve is called with a positive size.
    SetMemoryReserve(-1);
    memory = reallocate(old, size);
  }
  return memory;
}

// Absorbs the reads and writes of an array left without storage; large enough for any record the add-in
// keeps in an array.
alignas(std::max_align_t) std::byte spareElement[512];

// A block's first 4 bytes are its link word, as the pool's layout counts them; the address of the next
// block (8 bytes here) is kept in a trailer behind the block's 65536 bytes.
constexpr std::size_t kLinkSize = 4;

}  // namespace

void InitArray(GrowableArray* array) { std::memset(array, 0, sizeof *array); }

void GrowArray(GrowableArray* array, std::size_t elementSize) {
  const int32_t oldCapacity = array->capacity;
  // A full array of 100 asked for index 100 has count 101 and grows to 125. The count decides
  // where a quarter is too little, as with capacity 1 and count 2.
  const int32_t newCapacity = std::max({oldCapacity * 5 / 4, array->count, int32_t{1}});
  void* memory = Request(array->data, static_cast<std::size_t>(newCapacity) * elementSize);
  if (memory == nullptr) return;  // the old storage, if any, stays as it was
  array->data = memory;
  array->capacity = newCapacity;
  std::memset(static_cast<std::byte*>(memory) + static_cast<std::size_t>(oldCapacity) * elementSize, 0,
              static_cast<std::size_t>(newCapacity - oldCapacity) * elementSize);
}

bool ArrayHasStorage(const GrowableArray* array) { return array->data != nullptr; }

void* ArrayElementAt(GrowableArray* array, int32_t index, std::size_t elementSize) {
  // The count goes up first because GrowArray reads it to learn the least capacity needed; it
  // stays up even if the growth fails.
  if (index >= array->count) array->count = index + 1;
  if (index >= array->capacity) GrowArray(array, elementSize);
  if (array->data == nullptr || index >= array->capacity || elementSize > sizeof spareElement) {
    std::memset(spareElement, 0, sizeof spareElement);
    return spareElement;
  }
  return static_cast<std::byte*>(array->data) + static_cast<std::size_t>(index) * elementSize;
}

void FreeArray(GrowableArray* array) {
  std::free(array->data);
  InitArray(array);
}

void InsertSortedDouble(GrowableArray* array, double value) {
  const int32_t oldCount = array->count;
  array->count = oldCount + 1;
  if (oldCount >= array->capacity) GrowArray(array, sizeof(double));
  if (array->data == nullptr || oldCount >= array->capacity) {
    // Without room the value is dropped and the count put back.
    array->count = oldCount;
    return;
  }
  auto* values = static_cast<double*>(array->data);
  int32_t low = 0;
  int32_t high = oldCount;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    // Equal values move the search left: inserting 3 into 1, 3, 3, 5 ends with low = 1, ahead of
    // both older 3s.
    if (value <= values[middle])
      high = middle;
    else
      low = middle + 1;
  }
  std::memmove(values + low + 1, values + low, static_cast<std::size_t>(oldCount - low) * sizeof(double));
  values[low] = value;
}

void InitBlockPool(BlockPool* pool) {
  pool->firstBlock = nullptr;
  pool->currentBlock = nullptr;
  pool->used = 0;
}

namespace {

std::byte* NextBlock(std::byte* block) {
  std::byte* next;
  std::memcpy(&next, block + kBlockSize, sizeof next);
  return next;
}

void SetNextBlock(std::byte* block, std::byte* next) { std::memcpy(block + kBlockSize, &next, sizeof next); }

std::byte* NewBlock() {
  auto* block = static_cast<std::byte*>(Request(nullptr, kBlockSize + sizeof(std::byte*)));
  if (block != nullptr) {
    std::memset(block, 0, kLinkSize);
    SetNextBlock(block, nullptr);
  }
  return block;
}

}  // namespace

void* BlockPoolAlloc(BlockPool* pool, std::size_t n) {
  if (n > kBlockSize - kLinkSize) return nullptr;
  if (pool->firstBlock == nullptr) {
    std::byte* block = NewBlock();
    if (block == nullptr) return nullptr;
    pool->firstBlock = pool->currentBlock = block;
    pool->used = kLinkSize;
  }
  // With 65000 bytes used, a request for 600 would end at 65600, past 65536, so it moves to the
  // next block and the last 536 bytes stay unused. A block kept by a rewind is taken before a new
  // one is allocated.
  if (pool->used + n > kBlockSize) {
    std::byte* next = NextBlock(pool->currentBlock);
    if (next == nullptr) {
      next = NewBlock();
      if (next == nullptr) return nullptr;
      SetNextBlock(pool->currentBlock, next);
    }
    pool->currentBlock = next;
    pool->used = kLinkSize;
  }
  pool->used += n;
  return pool->currentBlock + pool->used - n;
}

// Keeps the blocks for reuse: later pieces overwrite those handed out earlier, and the reused
// memory is not cleared.
void RewindBlockPool(BlockPool* pool) {
  pool->currentBlock = pool->firstBlock;
  pool->used = kLinkSize;
}

void FreeBlockPool(BlockPool* pool) {
  std::byte* block = pool->firstBlock;
  while (block != nullptr) {
    std::byte* next = NextBlock(block);
    std::free(block);
    block = next;
  }
  InitBlockPool(pool);
}

void SetMemoryReserve(int32_t size) {
  std::free(reserve);
  reserve = nullptr;
  reserveSize = 0;
  if (size > 0) {
    reserve = std::malloc(static_cast<std::size_t>(size));
    if (reserve != nullptr) reserveSize = static_cast<std::size_t>(size);
  }
}

std::size_t MemoryReserveSize() { return reserveSize; }

Reallocator SetContainerReallocator(Reallocator reallocator) {
  Reallocator previous = reallocate;
  reallocate = reallocator != nullptr ? reallocator : &HeapRealloc;
  return previous;
}

}  // namespace kestra
