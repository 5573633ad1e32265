// The shared heap run directly over a shared section of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include <vexa/win/shared_memory.h>
#include <vexa/win/testing.h>

#include "heap.h"
#include "library.h"
#include "value_set.h"

namespace gx {
namespace {

// Gives each test a section of its own with the heap attached, and reads that section directly to
// check what the heap wrote there.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    section_.emplace("GXLIB32.SHAREDAT", [](GxSharedSection& image) { image.firstAttach = 1; });
    ASSERT_TRUE(AttachHeap(**section_));
    // Process() hands out one static state for the whole test program, so a flag set by an earlier
    // test would otherwise still be on.
    Process().debugFlags = 0;
  }
  void TearDown() override { DetachHeap(); }
  GxSharedSection& shared() { return **section_; }
  // The 32 bytes before the data are a 4-byte size and 28 guard bytes; memcpy reads the size
  // without relying on alignment.
  static int32_t storedSize(void* data) {
    int32_t size;
    std::memcpy(&size, static_cast<std::byte*>(data) - 32, sizeof size);
    return size;
  }
  static bool guarded(const std::byte* from, int count) {
    for (int i = 0; i < count; ++i)
      if (from[i] != std::byte{0xBC}) return false;
    return true;
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::optional<vexa::win::SharedSection<GxSharedSection>> section_;
};

// Zero data bytes still take 64: the 4-byte size, 28 guards below and 32 above, which here start
// at the data pointer itself.
TEST_F(HeapTest, AnEmptyBlockIsAllGuards) {
  GxHeapHandle handle = GxMemAlloc(kZeroFilledBlock, 0);
  ASSERT_NE(0u, handle);
  auto* data = Lock<std::byte>(handle);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(64, storedSize(data));
  EXPECT_TRUE(guarded(data - 28, 28));
  EXPECT_TRUE(guarded(data, 32));
  EXPECT_EQ(0u, GxMemFree(handle));
}

TEST_F(HeapTest, ReallocationKeepsTheDataAndMovesTheGuards) {
  GxHeapHandle small = GxMemAlloc(kPlainBlock, 10);
  std::memcpy(Lock<char>(small), "0123456789", 10);
  GxHeapHandle grown = GxMemReAlloc(small, 100, 0);
  ASSERT_NE(0u, grown);
  auto* data = Lock<std::byte>(grown);
  EXPECT_EQ(0, std::memcmp(data, "0123456789", 10));
  // Bytes 10 to 41 held the upper guard of the small block, so growing it must clear them as well
  // as write new guards from byte 100.
  for (int i = 10; i < 42; ++i) EXPECT_EQ(std::byte{0}, data[i]) << i;
  EXPECT_EQ(164, storedSize(data));
  EXPECT_TRUE(guarded(data + 100, 32));

  GxHeapHandle shrunk = GxMemReAlloc(grown, 10, 0);
  data = Lock<std::byte>(shrunk);
  EXPECT_EQ(0, std::memcmp(data, "0123456789", 10));
  EXPECT_TRUE(guarded(data - 28, 28));
  EXPECT_TRUE(guarded(data + 10, 32));
}

TEST_F(HeapTest, FreeingGivesBackExactlyTheBlock) {
  GxHeapHandle a = GxMemAlloc(kPlainBlock, 100);
  GxHeapHandle b = GxMemAlloc(kPlainBlock, 200);
  GxHeapHandle c = GxMemAlloc(kPlainBlock, 300);
  // The top byte of a handle is the number of its heap array; the counts below are read from array
  // 0.
  ASSERT_EQ(0, a >> 24);
  uint32_t used = shared().heapArrays[0].used;
  EXPECT_EQ(0u, GxMemFree(c));
  EXPECT_EQ(0u, GxMemFree(b));
  // 200 + 64 is 264, already a multiple of 8; 300 + 64 is 364 and goes up to 368.
  EXPECT_EQ(used - 264 - 368, shared().heapArrays[0].used) << "data bytes: n + 64 rounded up to 8";
  // This needs 464 bytes, more than the 264 that b gave back, so getting b's handle again depends
  // on b and c having been merged.
  GxHeapHandle again = GxMemAlloc(kPlainBlock, 400);
  EXPECT_EQ(b, again) << "first fit after the freed neighbours were joined";
  GxMemFree(again);
  GxMemFree(a);
  EXPECT_EQ(0u, shared().heapArrays[0].used);
  EXPECT_EQ(nullptr, GxMemLock(a)) << "an empty array is let go";
}

TEST_F(HeapTest, ALargeRequestMakesRoomForItself) {
  const uint32_t n = 3 * 1048576;
  GxHeapHandle handle = GxMemAlloc(kPlainBlock, n);
  ASSERT_NE(0u, handle);
  EXPECT_EQ(0, handle >> 24);
  // The request exceeds the 2 MiB that slot 1 gets below, so array 0 is sized to this one block:
  // its data, 64 bytes of size and guards, and 24 more.
  EXPECT_EQ(n + 64 + 24, shared().heapArrays[0].capacity);
  EXPECT_EQ(1, shared().heapArrayCount);
  GxHeapHandle next = GxMemAlloc(kPlainBlock, 8);
  EXPECT_EQ(1, next >> 24) << "slot 0 is full: slot 1 is made";
  EXPECT_EQ(2u * 1048576, shared().heapArrays[1].capacity);
}

TEST_F(HeapTest, GuardsAreCheckedWithDebugFlagOne) {
  GxHeapHandle handle = GxMemAlloc(kPlainBlock, 16);
  auto* data = Lock<std::byte>(handle);
  // These are the last lower guard byte and the first upper one, so a single lock has to report
  // both sides, the lower one first.
  data[-1] = std::byte{0};
  data[16] = std::byte{0};
  EXPECT_TRUE(boxes_.shown().empty()) << "no checks without the flag";
  Process().debugFlags = 1;
  EXPECT_NE(nullptr, GxMemLock(handle)) << "a damaged block is still used";
  auto shown = boxes_.shown();
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("GxMem Error", shown[0].caption);
  EXPECT_EQ(0u, shown[0].text.find("Bad lower guard value for hMem"));
  EXPECT_NE(std::string::npos, shown[0].text.find("in GxMemLock"));
  EXPECT_EQ(0u, shown[1].text.find("Bad upper guard value"));
}

TEST_F(HeapTest, AnUnreachableHandleFailsAndIsReported) {
  GxHeapHandle nowhere = 5u << 24 | 1;
  EXPECT_EQ(nullptr, GxMemLock(nowhere));
  // A failed free answers the handle it was given; a successful one answers 0.
  EXPECT_EQ(nowhere, GxMemFree(nowhere));
  EXPECT_TRUE(boxes_.shown().empty());
  Process().debugFlags = 1;
  EXPECT_EQ(nullptr, GxMemLock(nowhere));
  auto shown = boxes_.shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ("Fatal Error", shown.back().caption);
}

// CRC-32 reference values: python3 -c "import zlib,struct; print(hex(~zlib.crc32(struct.pack('<d', x)) & 0x7fffffff))"
TEST_F(HeapTest, ValueSetsHoldDistinctDoublesInInsertionOrder) {
  EXPECT_EQ(0x1add2096u, ValueHash(0.0));
  EXPECT_EQ(0x24d8eb0eu, ValueHash(3.0));
  EXPECT_EQ(0x4960682eu, ValueHash(-3.0));
  EXPECT_EQ(0x70de661eu, ValueHash(1.5));

  DoubleValueSet set;
  ValueSetCreate(set, 10);
  EXPECT_EQ(19, set.size);
  EXPECT_TRUE(ValueSetInsert(set, 3.0));
  EXPECT_FALSE(ValueSetInsert(set, 3.0));
  EXPECT_EQ(0, ValueSetIndexOf(set, 3.0));
  // Inserts -0.75, -0.5, -0.25, 0 and so on up to 1.25; behind the 3.0 at index 0, zero therefore
  // lands at index 4.
  for (int k = 1; k < 10; ++k) EXPECT_TRUE(ValueSetInsert(set, k * 0.25 - 1));
  EXPECT_EQ(10, set.count);
  EXPECT_EQ(4, ValueSetIndexOf(set, 0.0));
  EXPECT_EQ(-0.75, ValueSetValueAt(set, 1));
  ValueSetDestroy(set);

  DoubleValueSet single;
  ValueSetCreate(single, 1);
  EXPECT_EQ(1, single.size);
  EXPECT_TRUE(ValueSetInsert(single, 7.0));
  ValueSetDestroy(single);
}

}  // namespace
}  // namespace gx
