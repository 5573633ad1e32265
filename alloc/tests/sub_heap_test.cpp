#include "sub_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvmem {
namespace {

// A map of `capacity` bytes in ordinary memory.
class SubHeapTest : public ::testing::Test {
 protected:
  void makeHeap(uint32_t capacity) {
    memory_.assign(capacity / 8 + 1, 0);
    heap_ = SubHeap(memory_.data(), capacity, true);
  }
  std::byte* alloc(uint32_t bytes) {
    uint32_t payload = 0;
    return heap_.allocUnits(bytes, payload);
  }
  const SubHeapHeader& header() const { return *reinterpret_cast<const SubHeapHeader*>(memory_.data()); }
  const SubHeapBlock& blockAt(int32_t index) const {
    return *reinterpret_cast<const SubHeapBlock*>(heap_.start() + 8 * index);
  }

  std::vector<uint64_t> memory_;
  SubHeap heap_;
};

TEST_F(SubHeapTest, NewMapHoldsOneFreeBlockOverTheWholeHeap) {
  makeHeap(1024);
  EXPECT_EQ(heap_.endIndex(), (1024 - 8) / 8);
  EXPECT_EQ(header().freeHead, 0);
  EXPECT_EQ(header().freeCounter, 0);
  EXPECT_EQ(blockAt(0).next, heap_.endIndex());
  EXPECT_EQ(blockAt(0).units, heap_.endIndex() - 1);
}

TEST_F(SubHeapTest, FirstFitSplitsAndFreedBlocksArePushedAtTheFront) {
  makeHeap(1024);
  std::byte* a = alloc(20);  // 3 units
  std::byte* b = alloc(8);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(heap_.payloadIndex(a), 1u);
  EXPECT_EQ(heap_.payloadIndex(b), 5u);
  EXPECT_EQ(blockAt(0).next, kAllocatedMark);
  EXPECT_EQ(blockAt(0).units, 3);
  EXPECT_EQ(header().freeHead, 6);

  EXPECT_EQ(heap_.free(a), 24u);
  EXPECT_EQ(header().freeHead, 0);
  EXPECT_EQ(blockAt(0).next, 6);
  // The freed block fits a request of its size again: first fit takes it, not the rest of the heap.
  EXPECT_EQ(alloc(24), a);
}

TEST_F(SubHeapTest, ASplitMayLeaveAFreeBlockOfNoUnits) {
  makeHeap(8 + 8 * 4);  // one block of 3 units
  std::byte* a = alloc(16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(blockAt(3).units, 0);
  EXPECT_EQ(header().freeHead, 3);
}

TEST_F(SubHeapTest, TheThousandthFreeMergesNeighbours) {
  makeHeap(64 * 1024);
  std::vector<std::byte*> blocks;
  for (int i = 0; i < 1000; ++i) blocks.push_back(alloc(8));
  for (int i = 0; i < 999; ++i) heap_.free(blocks[i]);
  // Before the merge every freed block stands alone at the front of the list.
  EXPECT_EQ(header().freeHead, 2 * 998);
  EXPECT_EQ(blockAt(0).units, 1);
  heap_.free(blocks[999]);
  EXPECT_EQ(header().freeCounter, 1000);
  EXPECT_EQ(header().freeHead, 0);
  EXPECT_EQ(blockAt(0).units, heap_.endIndex() - 1);
  EXPECT_EQ(blockAt(0).next, heap_.endIndex());
}

TEST_F(SubHeapTest, ASearchThatFindsNothingMergesOnceAndRetries) {
  makeHeap(8 + 8 * 8);  // 8 units
  std::byte* a = alloc(8);
  std::byte* b = alloc(8);
  std::byte* c = alloc(8);
  ASSERT_TRUE(a && b && c);
  heap_.free(a);
  heap_.free(b);
  // Free space: two blocks of 1 unit and the rest of 1; only merged do they hold 3 units.
  std::byte* big = alloc(24);
  EXPECT_EQ(big, a);
  EXPECT_EQ(alloc(64), nullptr);
}

}  // namespace
}  // namespace corvmem
