// The growable array, the block pool and their retry after giving up the memory reserve.
#include <gtest/gtest.h>

#include <cstdlib>

#include "containers.h"

namespace kestra {
namespace {

TEST(GrowableArrayTest, GrowsByAQuarterAtLeastToTheIndexWithZeroedElements) {
  struct Case {
    int32_t capacityBefore;
    int32_t index;
    int32_t capacityAfter;
  };
  // A quarter more than 8 is 10, which already holds index 8. A quarter more than 3 stays below 4,
  // so the index decides, as it does from 0, where index 9 gives exactly 10.
  for (const Case& c : {Case{0, 0, 1}, Case{0, 9, 10}, Case{8, 8, 10}, Case{3, 3, 4}}) {
    GrowableArray array;
    InitArray(&array);
    // In an empty array the index alone sets the size, so touching index 7 makes the capacity
    // exactly 8.
    if (c.capacityBefore > 0) ArrayElementAt(&array, c.capacityBefore - 1, sizeof(double));
    *static_cast<double*>(ArrayElementAt(&array, c.index, sizeof(double))) += 1;
    EXPECT_EQ(array.capacity, c.capacityAfter) << c.index;
    EXPECT_EQ(array.count, c.index + 1);
    for (int32_t i = 0; i < c.index; ++i) EXPECT_EQ(static_cast<double*>(array.data)[i], 0.0);
    FreeArray(&array);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0);
  }
}

TEST(GrowableArrayTest, InsertSortedDoubleKeepsTheNewestFirstAmongEquals) {
  GrowableArray array;
  InitArray(&array);
  for (double x : {3.0, 1.0, 2.0, 2.0}) InsertSortedDouble(&array, x);
  ASSERT_EQ(array.count, 4);
  const auto* v = static_cast<double*>(array.data);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_EQ(v[3], 3.0);
  FreeArray(&array);
}

int failuresLeft = 0;
void* Failing(void* old, std::size_t size) {
  if (failuresLeft > 0) {
    --failuresLeft;
    return nullptr;
  }
  return std::realloc(old, size);
}

TEST(GrowableArrayTest, ARetryAfterGivingUpTheReserveSucceedsTwoFailuresLeaveASpare) {
  SetContainerReallocator(&Failing);
  SetMemoryReserve(1 << 20);
  GrowableArray array;
  InitArray(&array);
  // The first request fails, the reserve is given up and the second request succeeds; a reserve
  // size of 0 shows that it was spent.
  failuresLeft = 1;
  ArrayElementAt(&array, 4, sizeof(int32_t));
  EXPECT_TRUE(ArrayHasStorage(&array));
  EXPECT_EQ(MemoryReserveSize(), 0u);
  // Growth to index 100 gets no memory. The call still returns a place that can be written, and
  // the array keeps the capacity of 5 it got from index 4.
  failuresLeft = 2;
  auto* spare = static_cast<int32_t*>(ArrayElementAt(&array, 100, sizeof(int32_t)));
  *spare = 7;  // absorbed
  EXPECT_EQ(array.capacity, 5);
  FreeArray(&array);
  SetContainerReallocator(nullptr);
}

TEST(BlockPoolTest, APieceOfTheWholeBlockFillsItAndRewindReusesTheChain) {
  BlockPool pool;
  InitBlockPool(&pool);
  auto* first = static_cast<std::byte*>(BlockPoolAlloc(&pool, 10));
  ASSERT_NE(first, nullptr);
  // Pieces start 4 bytes into a block, so 4 + 10 + (kBlockSize - 14) fills it to the last byte,
  // and even a piece of 1 byte then needs a second block.
  auto* rest = static_cast<std::byte*>(BlockPoolAlloc(&pool, kBlockSize - 4 - 10));
  EXPECT_EQ(rest, first + 10);
  auto* next = static_cast<std::byte*>(BlockPoolAlloc(&pool, 1));
  EXPECT_NE(pool.currentBlock, pool.firstBlock);
  EXPECT_EQ(next, pool.currentBlock + 4);
  RewindBlockPool(&pool);
  EXPECT_EQ(BlockPoolAlloc(&pool, 10), first);
  FreeBlockPool(&pool);
  EXPECT_EQ(pool.firstBlock, nullptr);
}

}  // namespace
}  // namespace kestra
