/*
 * Finds or creates named records in two kinds of container, a list scanned in order and a hash
 * table probed in steps, and empties them. Blocks are reached by locking their handles through the
 * memory functions passed in, and handle 0 stands for no block or an empty slot. Matching, making
 * and cleaning up records is left to callbacks; without a create callback the searches change
 * nothing. A table needs its slots from SetUpNameTable before records can go in, whereas a list
 * allocates its array at the first append.
 */
#include "correlation/kit_name_tables.h"

#include <cstring>
#include <span>

#include "correlation_status.h"
#include "crc32.h"

namespace vxk::correlation {
namespace {

constexpr uint32_t kSharedZeroFilled = 0x2042;
constexpr uint32_t kKeepContents = 2;
constexpr int32_t kListGrowth = 128;

template <typename T>
T* Locked(const CorvMemFunctions& memory, CorvMemHandle handle) {
  return handle ? static_cast<T*>(memory.lock(handle)) : nullptr;
}

// Returns 0, the handle's new value: handle fields of the packed tables may lie unaligned, so they are not bound
// to references.
[[nodiscard]] CorvMemHandle FreeBlock(const CorvMemFunctions& memory, CorvMemHandle handle) {
  if (handle) memory.free(handle);
  return 0;
}

// The largest number below 2 n that the sieve of the numbers below n leaves unmarked: the largest prime
// below 2 n for n >= 2, and 1 for n = 1. `marks` holds 2 n bytes.
int32_t SlotCount(int32_t n, uint8_t* marks) {
  // 64-bit, because 2 n overflows int32_t from n = 2^30 on. For n = 5 the sieve runs p = 2, 3, 4
  // over the numbers below 10; 9 and 8 are marked, so the result is 7.
  const int64_t limit = 2 * static_cast<int64_t>(n);
  for (int64_t p = 2; p < n; ++p)
    if (!marks[p])
      for (int64_t q = 2 * p; q < limit; q += p) marks[q] = 1;
  int64_t size = limit - 1;
  while (size > 1 && marks[size]) --size;
  return static_cast<int32_t>(size);
}

}  // namespace

KeyHashes HashKey(const char* key) {
  // The kit's names compare without regard to the case of A to Z, so they hash in one case.
  const auto folded = [](uint8_t b) { return static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b); };
  const auto* bytes = reinterpret_cast<const uint8_t*>(key);
  uint32_t first = kCrcStart;
  uint32_t second = kCrcStart;
  bool complementEnded = false;
  for (std::size_t i = 0; bytes[i] != 0; ++i) {
    const uint8_t b = folded(bytes[i]);
    first = UpdateCrc32(first, b);
    // A folded byte 0xFF ends the second hash for good while the first goes on: the bytes 61 FF 62
    // give a first hash of all three and a second of 9E alone.
    complementEnded = complementEnded || b == 0xFF;
    if (!complementEnded) second = UpdateCrc32(second, static_cast<uint8_t>(~b));
  }
  return {first, second};
}

int16_t ClearHandleList(const CorvMemFunctions& memory, KitHandleList& list, const KitCleanup& cleanup) {
  if (list.array == 0) return kStatusOk;
  if (auto* handles = Locked<CorvMemHandle>(memory, list.array))
    for (int32_t i = 0; i < list.count; ++i) {
      if (handles[i] == 0) continue;
      if (cleanup) cleanup(handles[i]);
      memory.free(handles[i]);
    }
  list.array = FreeBlock(memory, list.array);
  list.count = 0;
  return kStatusOk;
}

int16_t FindInHandleList(const CorvMemFunctions& memory, KitHandleList& list, const char* key, const KitMatch& match,
                         const KitCreate& create, int32_t* index) {
  if (auto* handles = Locked<CorvMemHandle>(memory, list.array))
    for (int32_t i = 0; i < list.count; ++i)
      if (match(key, handles[i])) {
        *index = i;
        return kStatusOk;
      }
  if (!create) return kStatusNotInList;
  if (list.array == 0) {
    list.array = memory.alloc(kSharedZeroFilled, kListGrowth * sizeof(CorvMemHandle));
    if (list.array == 0) return kStatusOutOfMemory;
    list.capacity = kListGrowth;
  }
  if (list.count == list.capacity) {
    const int32_t capacity = list.capacity + kListGrowth;
    // The new handle is tested before it replaces the old one, so a failed growth leaves the list
    // with its array and records.
    const CorvMemHandle grown = memory.reAlloc(list.array, capacity * sizeof(CorvMemHandle), kKeepContents);
    if (grown == 0) return kStatusOutOfMemory;
    list.array = grown;
    list.capacity = capacity;
  }
  auto* handles = Locked<CorvMemHandle>(memory, list.array);
  if (handles == nullptr) return kStatusOutOfMemory;
  // The record's handle is written just past the counted entries and counted only on success, so a
  // failing create leaves the list's length as it was.
  if (int16_t code = create(&handles[list.count]); code != kStatusOk) return code;
  *index = list.count++;
  return kStatusOk;
}

int16_t SetUpNameTable(const CorvMemFunctions& memory, KitNameTable& table, int32_t n, const KitCleanup& cleanup) {
  if (table.buckets != 0) {
    if (auto* records = Locked<CorvMemHandle>(memory, table.buckets))
      for (int32_t s = 0; s < table.size; ++s) {
        if (records[s] == 0) continue;
        if (cleanup) cleanup(records[s]);
        memory.free(records[s]);
      }
  }
  table.buckets = FreeBlock(memory, table.buckets);
  table.slotToOrdinal = FreeBlock(memory, table.slotToOrdinal);
  table.order = FreeBlock(memory, table.order);
  table.count = 0;
  table.size = 0;
  if (n <= 0) return kStatusOk;

  // 2 n handles; their first 2 n bytes serve the sieve first.
  const uint64_t bucketBytes = 8 * static_cast<uint64_t>(n);
  // The size must fit the allocator's 32-bit argument: n above 536870911 gets no block and ends as
  // out of memory below.
  if (bucketBytes <= UINT32_MAX) table.buckets = memory.alloc(kSharedZeroFilled, static_cast<uint32_t>(bucketBytes));
  auto* marks = Locked<uint8_t>(memory, table.buckets);
  if (marks != nullptr) {
    const int32_t size = SlotCount(n, marks);
    // Any mark left behind would read as an occupied slot holding a bogus handle.
    std::memset(marks, 0, bucketBytes);
    table.slotToOrdinal = memory.alloc(kSharedZeroFilled, static_cast<uint32_t>(size) * 4);
    table.order = memory.alloc(kSharedZeroFilled, static_cast<uint32_t>(size) * 4);
    if (table.slotToOrdinal != 0 && table.order != 0) {
      // The size is set only once all three blocks exist; until then it is 0, which makes
      // FindInNameTable turn every search away before it probes.
      table.size = size;
      return kStatusOk;
    }
  }
  table.buckets = FreeBlock(memory, table.buckets);
  table.slotToOrdinal = FreeBlock(memory, table.slotToOrdinal);
  table.order = FreeBlock(memory, table.order);
  return kStatusOutOfMemory;
}

int16_t FindInNameTable(const CorvMemFunctions& memory, KitNameTable& table, const char* key, const KitMatch& match,
                        const KitCreate& create, int32_t* slot) {
  auto* records = Locked<CorvMemHandle>(memory, table.buckets);
  if (table.size <= 0 || records == nullptr) return create ? kStatusListFull : kStatusNotInList;
  const KeyHashes hashes = HashKey(key);
  const auto size = static_cast<uint32_t>(table.size);
  const uint32_t start = (hashes.first & 0x7FFFFFFF) % size;
  uint32_t step = (hashes.second & 0x7FFFFFFF) % size;
  // A step of 0 would stay on one slot. With a prime size any step from 1 to size - 1 visits every
  // slot before returning to the start: size 7, start 5 and step 3 give 5, 1, 4, 0, 3, 6, 2.
  if (step == 0) step = 1;
  uint32_t s = start;
  while (records[s] != 0) {
    if (match(key, records[s])) {
      *slot = static_cast<int32_t>(s);
      return kStatusOk;
    }
    s = (s + step) % size;
    if (s == start) return kStatusListFull;
  }
  if (!create) return kStatusNotInList;
  // The callback writes through a pointer into the locked slots, so it must not set this table up
  // again.
  if (int16_t code = create(&records[s]); code != kStatusOk) return code;
  // The two arrays are inverses: one gives a slot's place in creation order, the other the slot of
  // the record made at that place. Both use the count before it is raised, so the first record has
  // place 0.
  Locked<int32_t>(memory, table.slotToOrdinal)[s] = table.count;
  Locked<int32_t>(memory, table.order)[table.count] = static_cast<int32_t>(s);
  ++table.count;
  *slot = static_cast<int32_t>(s);
  return kStatusOk;
}

}  // namespace vxk::correlation
