// The kit's handle list and name tables over the real allocator's shared sub-heap.
#include <corvmem/corvmem.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "correlation/kit_name_tables.h"

namespace vxk::correlation {
namespace {

class KitNameTablesTest : public ::testing::Test {
 protected:
  KitNameTablesTest() {
    memory_.alloc = corvMem_.bind<decltype(::CorvMemAlloc)>("CorvMemAlloc");
    memory_.reAlloc = corvMem_.bind<decltype(::CorvMemReAlloc)>("CorvMemReAlloc");
    memory_.free = corvMem_.bind<decltype(::CorvMemFree)>("CorvMemFree");
    memory_.lock = corvMem_.bind<decltype(::CorvMemLock)>("CorvMemLock");
    memory_.size = corvMem_.bind<decltype(::CorvMemSize)>("CorvMemSize");
  }

  // Records are blocks holding their name.
  KitCreate recordFor(const std::string& name) {
    // The closure holds the fixture's pointer and its own copy of the name, so it must not outlive
    // the fixture. It hands the new block back through slot and reports success as 0; the extra
    // byte keeps the terminator that match() needs.
    return [this, name](CorvMemHandle* slot) -> int16_t {
      *slot = memory_.alloc(0x2042, static_cast<uint32_t>(name.size() + 1));
      std::memcpy(memory_.lock(*slot), name.c_str(), name.size() + 1);
      return 0;
    };
  }
  // This comparison respects case although HashKey does not, so a test has to look a name up in
  // the spelling it was stored with.
  KitMatch match() {
    return [this](const char* key, CorvMemHandle record) {
      return std::strcmp(key, static_cast<const char*>(memory_.lock(record))) == 0;
    };
  }
  std::string nameIn(CorvMemHandle record) { return static_cast<const char*>(memory_.lock(record)); }
  CorvMemHandle bucket(const KitNameTable& table, int32_t slot) {
    return static_cast<CorvMemHandle*>(memory_.lock(table.buckets))[slot];
  }
  int32_t entry(CorvMemHandle block, int32_t index) { return static_cast<int32_t*>(memory_.lock(block))[index]; }

  vexa::win::testing::TestEnvironment env_;
  // Declared after env_ so that the library is loaded once the environment stands and is released
  // before the environment is torn down.
  vexa::win::Library corvMem_ = vexa::win::Library::load(ENGINE_LIBRARY_DIR, "CorvMem.DLL");
  CorvMemFunctions memory_;
};

TEST_F(KitNameTablesTest, TablesGetAPrimeNumberOfSlotsBelowTwiceTheNames) {
  // The expected size is the largest prime below 2n: 199 for 100 names, 16381 for 8192. There is
  // no prime below 2, so one name gets a single slot.
  for (auto [n, size] : {std::pair{1, 1}, {2, 3}, {3, 5}, {100, 199}, {8192, 16381}}) {
    KitNameTable table{};
    ASSERT_EQ(SetUpNameTable(memory_, table, n, {}), 0);
    EXPECT_EQ(table.size, size) << n;
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(memory_.size(table.buckets), 8u * n);
    // Setting up for zero names is the way to release a table: the size and the bucket handle both
    // return to 0.
    SetUpNameTable(memory_, table, 0, {});
    EXPECT_EQ(table.size, 0);
    EXPECT_EQ(table.buckets, 0u);
  }
}

TEST_F(KitNameTablesTest, EveryNameFindsItsSlotUntilTheTableIsFull) {
  KitNameTable table{};
  ASSERT_EQ(SetUpNameTable(memory_, table, 100, {}), 0);
  std::vector<int32_t> slots;
  // The table was set up for 100 names but takes 199, one for each slot, so probing has to reach
  // the last free slot however the names hash.
  for (int i = 0; i < 199; ++i) {
    const std::string name = "Output " + std::to_string(i);
    int32_t slot = -1;
    ASSERT_EQ(FindInNameTable(memory_, table, name.c_str(), match(), recordFor(name), &slot), 0) << name;
    // slotToOrdinal and order are inverses: one gives the insertion number of a slot, the other
    // the slot of an insertion number.
    EXPECT_EQ(entry(table.slotToOrdinal, slot), i);
    EXPECT_EQ(entry(table.order, i), slot);
    slots.push_back(slot);
  }
  int32_t slot = -1;
  EXPECT_EQ(FindInNameTable(memory_, table, "one more", match(), recordFor("one more"), &slot), 47);
  EXPECT_EQ(table.count, 199);
  for (int i = 0; i < 199; i += 37) {
    const std::string name = "Output " + std::to_string(i);
    // An empty creator makes this a pure lookup, so a 0 here means that the name was found and not
    // added again.
    ASSERT_EQ(FindInNameTable(memory_, table, name.c_str(), match(), {}, &slot), 0);
    EXPECT_EQ(slot, slots[i]);
    EXPECT_EQ(nameIn(bucket(table, slot)), name);
  }
}

TEST_F(KitNameTablesTest, SettingUpAgainCleansUpTheRecordsAndRestartsTheOrdinals) {
  KitNameTable table{};
  SetUpNameTable(memory_, table, 1, {});
  int32_t slot = -1;
  ASSERT_EQ(FindInNameTable(memory_, table, "first", match(), recordFor("first"), &slot), 0);
  EXPECT_EQ(FindInNameTable(memory_, table, "second", match(), recordFor("second"), &slot), 47);
  // A full table answers 47 even to a pure lookup; the 46 for an unknown name appears below, once
  // the table has a free slot again.
  EXPECT_EQ(FindInNameTable(memory_, table, "second", match(), {}, &slot), 47);

  std::vector<std::string> cleaned;
  ASSERT_EQ(SetUpNameTable(memory_, table, 1, [&](CorvMemHandle record) { cleaned.push_back(nameIn(record)); }), 0);
  EXPECT_EQ(cleaned, std::vector<std::string>{"first"});
  EXPECT_EQ(FindInNameTable(memory_, table, "first", match(), {}, &slot), 46);
  ASSERT_EQ(FindInNameTable(memory_, table, "second", match(), recordFor("second"), &slot), 0);
  EXPECT_EQ(entry(table.slotToOrdinal, slot), 0);
}

TEST_F(KitNameTablesTest, ATableWithoutSlotsFindsNothing) {
  KitNameTable table{};
  int32_t slot = -1;
  // With no slots at all a pure lookup gives 46, unlike the full table above, and 47 is kept for
  // the attempt to add.
  EXPECT_EQ(FindInNameTable(memory_, table, "name", match(), {}, &slot), 46);
  EXPECT_EQ(FindInNameTable(memory_, table, "name", match(), recordFor("name"), &slot), 47);
}

TEST_F(KitNameTablesTest, AFailedCreateLeavesTheContainersUnchanged) {
  KitNameTable table{};
  SetUpNameTable(memory_, table, 10, {});
  KitHandleList list{};
  int32_t at = -1;
  // The creator's own code must come back unchanged, and the counts may rise only after it
  // succeeds; otherwise an entry without a record would be counted.
  const KitCreate refuse = [](CorvMemHandle*) -> int16_t { return 12; };
  EXPECT_EQ(FindInNameTable(memory_, table, "x", match(), refuse, &at), 12);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(FindInHandleList(memory_, list, "x", match(), refuse, &at), 12);
  EXPECT_EQ(list.count, 0);
}

TEST_F(KitNameTablesTest, KeysHashByTheirBytesAndTheirComplement) {
  EXPECT_EQ(HashKey("").first, 0xFFFFFFFFu);
  EXPECT_EQ(HashKey("").second, 0xFFFFFFFFu);
  // This is the complement of the standard CRC-32 of "abc" in lower case, so letters are folded to
  // lower case before hashing.
  EXPECT_EQ(HashKey("abc").first, 0xCADBBE3Du);
  const char complemented[] = {static_cast<char>(~'a'), static_cast<char>(~'b'), static_cast<char>(~'c'), 0};
  EXPECT_EQ(HashKey("abc").second, HashKey(complemented).first);
  // A byte 0xFF complements to 0 and ends the complemented key.
  EXPECT_EQ(HashKey("ab\xFF"
                    "cd")
                .second,
            HashKey("ab").second);
  // Long keys hash whole.
  const std::string longKey(5000, 'k');
  EXPECT_NE(HashKey(longKey.c_str()).second, HashKey(longKey.substr(0, 1023).c_str()).second);
  // Names match without regard to case, so they hash alike in any case.
  EXPECT_EQ(HashKey("Unit Price").first, HashKey("UNIT pRICE").first);
  // Folding has to precede the complement: 'P' and 'p' complement to 0xAF and 0x8F, which are no
  // longer letters that could be folded.
  EXPECT_EQ(HashKey("Unit Price").second, HashKey("UNIT pRICE").second);
  EXPECT_NE(HashKey("Unit Price").first, HashKey("Unit Prize").first);
}

TEST_F(KitNameTablesTest, TheListGrowsBy128AndFindsFromTheFront) {
  KitHandleList list{};
  int32_t index = -1;
  EXPECT_EQ(FindInHandleList(memory_, list, "a", match(), {}, &index), 46);
  ASSERT_EQ(FindInHandleList(memory_, list, "name 0", match(), recordFor("name 0"), &index), 0);
  EXPECT_EQ(list.capacity, 128);
  // The first name is already in, so the pass with i = 128 adds the 129th record, the first that
  // does not fit into 128 entries.
  for (int i = 1; i < 129; ++i) {
    const std::string name = "name " + std::to_string(i);
    ASSERT_EQ(FindInHandleList(memory_, list, name.c_str(), match(), recordFor(name), &index), 0);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(list.capacity, 256);
  EXPECT_EQ(list.count, 129);
  ASSERT_EQ(FindInHandleList(memory_, list, "name 77", match(), {}, &index), 0);
  EXPECT_EQ(index, 77);

  int cleaned = 0;
  ClearHandleList(memory_, list, [&](CorvMemHandle) { ++cleaned; });
  EXPECT_EQ(cleaned, 129);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.array, 0u);
  // The capacity outlives the array, so after a clear it does not tell whether there is a block to
  // write into; the array handle does.
  EXPECT_EQ(list.capacity, 256);
}

}  // namespace
}  // namespace vxk::correlation
