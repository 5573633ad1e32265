/*
 * Keeps texts back to back in one growing buffer, with offsets and tags by insertion number and a
 * separate array of insertion numbers in sorted order. An addition first runs the binary search,
 * whose end point is also the place where the new number is slotted in, so stored texts stay put
 * when the sort order changes. StringSetInit has to run before the first addition; once memory
 * fails, additions return 12 until it runs again.
 */
#include "string_set.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kestra {
namespace {

constexpr uint16_t kMostTexts = 65535;

struct StringSet {
  bool live = false;
  uint16_t count = 0;
  uint16_t capacity = 0;
  int32_t storageSize = 0;
  std::vector<char> storage;      // every text with its NUL, in order of addition
  std::vector<uint32_t> offsets;  // capacity + 1: where each text starts; offsets[count] is the end
  std::vector<uint16_t> tags;     // capacity + 1
  std::vector<uint32_t> order;    // capacity + 1: insertion numbers in sorted order
};
StringSet set;

void Release() {
  const uint16_t count = set.count;
  set = StringSet{};
  // The count stays as it was, as a failed growth leaves it.
  set.count = count;
}

// Case-insensitive comparison over the shorter length with the NULs; a shorter text that matches that far
// comes first.
int Compare(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB) {
  const int order = strncasecmp(a, b, std::min(lengthA, lengthB) + 1);
  if (order != 0) return order;
  return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

// The pointer holds only until the storage is next resized, so StringSetAdd finishes its search
// before it grows anything.
const char* TextAt(uint32_t index) { return set.storage.data() + set.offsets[index]; }

}  // namespace

int16_t StringSetInit() {
  Release();
  try {
    // Release kept the former count, so it is cleared before the first allocation can throw; a
    // failed setup then reports 0.
    set.count = 0;
    set.capacity = kStringSetEntryStep;
    set.storageSize = kStringSetStorageStep;
    set.storage.assign(static_cast<std::size_t>(set.storageSize), '\0');
    set.offsets.assign(set.capacity + 1u, 0);
    set.tags.assign(set.capacity + 1u, 0);
    set.order.assign(set.capacity + 1u, 0);
    set.live = true;
  } catch (const std::bad_alloc&) {
    Release();
    return 12;
  }
  return 0;
}

bool StringSetFind(const char* text, uint32_t* position) {
  uint32_t low = 0, high = set.live ? set.count : 0;
  const std::size_t length = std::strlen(text);
  // Starts nonzero so that an empty or released set, where the loop does not run, reports no match
  // at place 0.
  int last = 1;
  while (low < high && last != 0) {
    const uint32_t mid = (low + high) / 2;
    const char* other = TextAt(set.order[mid]);
    last = Compare(text, length, other, std::strlen(other));
    // A match also moves `high` to `mid`, so `high` is the answer either way. With "apple" and
    // "pear" held, "Banana" tries place 1, then 0, and ends at 1.
    if (last <= 0)
      high = mid;
    else
      low = mid + 1;
  }
  if (position != nullptr) *position = high;
  return set.live && set.count > 0 && last == 0;
}

int16_t StringSetAdd(const char* text, uint16_t tag) {
  if (!set.live) return 12;
  const std::size_t length = std::strlen(text) + 1;
  uint32_t position = 0;
  // Tested before the full-set check, so a text already held gives 0 even at 65535 texts. The
  // first spelling and tag stay.
  if (StringSetFind(text, &position)) return 0;
  if (set.count == kMostTexts) {
    Release();
    return 12;
  }
  try {
    if (set.count == set.capacity) {
      // The sum is formed in 32 bits and capped: 65280 grows to 65535, where 65536 would wrap to 0
      // in 16 bits.
      set.capacity = static_cast<uint16_t>(std::min<uint32_t>(set.capacity + kStringSetEntryStep, kMostTexts));
      set.tags.resize(set.capacity + 1u, 0);
      set.offsets.resize(set.capacity + 1u, 0);
      set.order.resize(set.capacity + 1u, 0);
    }
    const uint32_t end = set.offsets[set.count];
    while (end + length > static_cast<std::size_t>(set.storageSize)) set.storageSize += kStringSetStorageStep;
    set.storage.resize(static_cast<std::size_t>(set.storageSize), '\0');
    std::copy_backward(set.order.begin() + position, set.order.begin() + set.count, set.order.begin() + set.count + 1);
    set.order[position] = set.count;
    set.tags[set.count] = tag;
    ++set.count;
    // The new end is the next text's start: "abc" added to an empty set gives offsets 0 and 4, the
    // NUL included.
    set.offsets[set.count] = end + static_cast<uint32_t>(length);
    std::memcpy(set.storage.data() + end, text, length);
  } catch (const std::bad_alloc&) {
    Release();
    return 12;
  }
  return 0;
}

uint16_t StringSetCount() { return set.count; }

std::string StringSetGet(uint32_t index, uint16_t* tag) {
  if (!set.live || index >= set.count) return {};
  if (tag != nullptr) *tag = set.tags[index];
  return TextAt(index);
}

void StringSetFree() { set = StringSet{}; }

uint16_t StringSetCapacity() { return set.capacity; }
int32_t StringSetStorageSize() { return set.storageSize; }
uint32_t StringSetSortedEntry(uint32_t j) { return j < set.count ? set.order[j] : 0; }

}  // namespace kestra
