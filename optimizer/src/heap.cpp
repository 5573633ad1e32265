/*
 * Hands out guarded memory blocks from shared mappings, so that a handle made in one process can
 * be locked in another. Bookkeeping is split: the shared section holds each array's capacity and
 * used bytes, while HeapState holds this process's own views, which are mapped on demand and
 * dropped once an array is empty. AttachHeap must succeed before the GxMem calls, because they
 * take the mutex it makes. Those calls lock once and then work through the local helpers, with
 * BlockData turning a handle into an address for locking, sizing, reallocating and freeing.
 */
#include "heap.h"

#include <sub_heap.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

#include "library.h"

namespace gx {
namespace {

constexpr uint32_t kMegabyte = 1048576;
// A handle reaches 2^24 units of 8 bytes: an array is never made larger than that.
constexpr uint64_t kArrayLimit = uint64_t{8} << 24;
constexpr uint32_t kGuardExtra = 64;  // stored size, 28 lower and 32 upper guard bytes
constexpr uint32_t kLowerGuard = 28;
constexpr uint32_t kUpperGuard = 32;
constexpr uint8_t kGuardByte = 0xBC;
constexpr uint32_t kZeroFillBit = 0x40;

// This process's view of one slot. The heap works on the mapping's memory, so the two are set and
// reset together, and the mapping alone tells whether the slot is usable.
struct HeapArray {
  std::optional<vexa::win::SharedMemory> mapping;
  corvmem::SubHeap heap;
  bool mapped() const { return mapping.has_value(); }
};

struct HeapState {
  GxSharedSection* shared = nullptr;
  std::unique_ptr<vexa::win::NamedMutex> mutex;
  std::array<HeapArray, kHeapArrayLimit> arrays;
};
// Made once and never destroyed: the process detach, not static destruction, lets go of the arrays.
HeapState& State() {
  static HeapState* state = new HeapState;
  return *state;
}

// Serialises heap work across processes. The mutex is dereferenced without a test, so a lock may
// be made only between a successful AttachHeap and DetachHeap.
class HeapLock {
 public:
  HeapLock() { State().mutex->lock(); }
  ~HeapLock() { State().mutex->unlock(); }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;
};

// The top 8 bits are the slot and the low 24 the block's index in that array: 0x02000010 is index
// 0x10 in slot 2.
int SlotOf(GxHeapHandle handle) { return static_cast<int>(handle >> 24); }
HeapArrayEntry& Entry(int slot) { return State().shared->heapArrays[slot]; }
int ArrayCount() { return State().shared->heapArrayCount; }

std::string ArrayName(int slot) {
  char name[40];
  // Processes read the same stamp from the section and so build the same name: stamp 0x0001E240
  // and slot 10 give GxHeapArray0001E240[000A].
  std::snprintf(name, sizeof name, "GxHeapArray%8.8X[%4.4X]", State().shared->heapNameStamp,
                static_cast<unsigned>(slot));
  return name;
}

void UnmapHeapArray(int slot) {
  State().arrays[slot].mapping.reset();
  State().arrays[slot].heap = corvmem::SubHeap();
}

// Goes by the shared used count, so an array emptied by another process is let go here too. Run it
// after used is updated: an array that has just received a block then keeps its view.
void UnmapEmptyHeapArrays() {
  for (int slot = 0; slot < ArrayCount(); ++slot)
    if (State().arrays[slot].mapped() && Entry(slot).used == 0) UnmapHeapArray(slot);
}

// The box of a heap array that cannot be reached. The operation then fails; the process goes on.
void ReportMappingError(GxHeapHandle handle, const char* operation) {
  if (!DebugFlag(1)) return;
  char text[96];
  std::snprintf(text, sizeof text, "Mapping error on handle %8.8X in %s", handle, operation);
  vexa::win::messageBox(text, "Fatal Error", vexa::win::MB_ICONSTOP);
}

bool Select(int slot) {
  HeapArray& array = State().arrays[slot];
  if (array.mapped()) return true;
  if (slot >= ArrayCount()) return false;
  uint32_t capacity = Entry(slot).capacity;
  try {
    auto mapping = vexa::win::SharedMemory::open(ArrayName(slot));
    if (!mapping || mapping->size() < capacity) return false;
    // The last argument is false because this array may already hold blocks; Create passes true
    // for a mapping it has just made.
    array.heap = corvmem::SubHeap(mapping->data(), capacity, false);
    array.mapping = std::move(mapping);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool Create(int slot, uint32_t bytes) {
  // Rounds up to 8 bytes and adds 24: a request of 100 needs 104 + 24 = 128. The sum is 64 bits
  // wide so that it cannot wrap.
  uint64_t need = ((uint64_t{bytes} + 7) & ~uint64_t{7}) + 24;
  if (need > kArrayLimit) return false;
  // Later slots start larger: slot 0 asks for 1 MB and slot 2 for 3 MB, unless the request itself
  // needs more.
  uint64_t size = std::min(std::max<uint64_t>(uint64_t(slot + 1) * kMegabyte, need), kArrayLimit);
  std::string name = ArrayName(slot);
  // A size that cannot be had is cut by 5 percent and tried again, 1048576 becoming 996147, until
  // it falls below need.
  for (; size >= need; size = static_cast<uint64_t>(static_cast<double>(size) * 0.95)) {
    try {
      auto mapping = vexa::win::SharedMemory::create(name, size);
      // A mapping of that name that already exists belongs to an array this process cannot see.
      if (!mapping.created() || mapping.size() < size) return false;
      State().arrays[slot].heap = corvmem::SubHeap(mapping.data(), static_cast<uint32_t>(size), true);
      State().arrays[slot].mapping = std::move(mapping);
      Entry(slot) = {static_cast<uint32_t>(size), 0};
      // This can raise the count but not lower it, so a slot below it may have no mapping; that is
      // why Allocate asks whether the name exists.
      State().shared->heapArrayCount = static_cast<int16_t>(std::max(ArrayCount(), slot + 1));
      return true;
    } catch (const std::system_error&) {
    }
  }
  return false;
}

GxHeapHandle FirstFit(int slot, uint32_t bytes, bool zeroFill) {
  uint32_t dataBytes = 0;
  corvmem::SubHeap& heap = State().arrays[slot].heap;
  std::byte* data = heap.allocUnits(bytes, dataBytes);
  if (!data) return 0;
  if (zeroFill) std::memset(data, 0, dataBytes);
  // Counts the size the heap really gave, not the size asked for.
  Entry(slot).used += dataBytes;
  return heap.payloadIndex(data) | static_cast<uint32_t>(slot) << 24;
}

// Tries arrays already mapped here, then arrays that exist but are not mapped here, then a new one
// in the first slot without a view. The capacity test is only a quick filter: free space may be in
// pieces, so FirstFit can still return 0.
GxHeapHandle Allocate(uint32_t bytes, bool zeroFill) {
  GxHeapHandle handle = 0;
  for (int slot = 0; !handle && slot < ArrayCount(); ++slot)
    if (State().arrays[slot].mapped() && Entry(slot).capacity - Entry(slot).used >= bytes)
      handle = FirstFit(slot, bytes, zeroFill);
  for (int slot = 0; !handle && slot < ArrayCount(); ++slot)
    if (!State().arrays[slot].mapped() && vexa::win::SharedMemory::exists(ArrayName(slot)) && Select(slot))
      handle = FirstFit(slot, bytes, zeroFill);
  if (!handle) {
    for (int slot = 0; slot < kHeapArrayLimit; ++slot) {
      if (State().arrays[slot].mapped()) continue;
      if (Create(slot, bytes)) handle = FirstFit(slot, bytes, zeroFill);
      break;
    }
  }
  UnmapEmptyHeapArrays();
  return handle;
}

// The block data of a handle (where the stored size lies), or null; `operation` names a failure report.
std::byte* BlockData(GxHeapHandle handle, const char* operation) {
  int slot = SlotOf(handle);
  if (handle == 0 || !Select(slot)) {
    ReportMappingError(handle, operation);
    return nullptr;
  }
  const corvmem::SubHeap& heap = State().arrays[slot].heap;
  std::byte* data = heap.payloadAt(handle & 0xFFFFFF);
  // The index comes from the caller, so the block must have room for its 64 bytes of size and
  // guards inside the array before anything is read.
  if (!heap.contains(data, kGuardExtra)) {
    ReportMappingError(handle, operation);
    return nullptr;
  }
  return data;
}

uint32_t BlockDataBytes(const std::byte* data) {
  int32_t units;
  // The heap keeps the block's length in 8-byte units just before the data: 21 units are 168
  // bytes. This is the room available, which can exceed the stored size.
  std::memcpy(&units, data - 4, sizeof units);
  return static_cast<uint32_t>(units) * 8;
}

int32_t StoredSize(const std::byte* data) {
  int32_t size;
  std::memcpy(&size, data, sizeof size);
  return size;
}

// For 100 caller bytes the stored size is 164: bytes 0 to 3 hold it, 4 to 31 the lower guard, 32
// to 131 the caller's data and 132 to 163 the upper guard.
void WriteGuards(std::byte* data, uint32_t storedSize) {
  std::memcpy(data, &storedSize, sizeof storedSize);
  std::memset(data + 4, kGuardByte, kLowerGuard);
  std::memset(data + storedSize - kUpperGuard, kGuardByte, kUpperGuard);
}

bool GuardIntact(const std::byte* bytes, uint32_t length) {
  return std::all_of(bytes, bytes + length, [](std::byte b) { return b == std::byte{kGuardByte}; });
}

// Only reports, and only under debug flag 1; the calling operation goes on whatever is found.
void CheckGuards(GxHeapHandle handle, const char* operation) {
  if (!DebugFlag(1)) return;
  std::byte* data = BlockData(handle, "__GlobalLock");
  char text[160];
  if (!data) {
    std::snprintf(text, sizeof text, "Problem locking hMem %8.8X in %s\n", handle, operation);
    vexa::win::messageBox(text, "Memory Error", vexa::win::MB_OK);
    return;
  }
  int32_t size = StoredSize(data);
  bool sizePlausible = size >= static_cast<int32_t>(kGuardExtra) && static_cast<uint32_t>(size) <= BlockDataBytes(data);
  auto report = [&](const char* which) {
    std::snprintf(text, sizeof text, "Bad %s guard value for hMem %8.8X, p = %8.8X in %s, size %d\n", which, handle,
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), operation, size);
    vexa::win::messageBox(text, "GxMem Error", vexa::win::MB_ICONINFORMATION);
  };
  if (!GuardIntact(data + 4, kLowerGuard)) report("lower");
  // The size is tested first because it locates the upper guard. An implausible one is reported as
  // a bad upper guard and not used as an offset.
  if (!sizePlausible || !GuardIntact(data + size - kUpperGuard, kUpperGuard)) report("upper");
}

GxHeapHandle FreeBlock(GxHeapHandle handle) {
  std::byte* data = BlockData(handle, "__GlobalFree");
  if (!data) return handle;
  int slot = SlotOf(handle);
  corvmem::SubHeap& heap = State().arrays[slot].heap;
  uint32_t bytes = heap.free(data);
  heap.coalesce();
  uint32_t& used = Entry(slot).used;
  // Stops at 0, since an unsigned wrap would make the array look overfull to Allocate.
  used = used >= bytes ? used - bytes : 0;
  UnmapEmptyHeapArrays();
  return 0;
}

}  // namespace

bool AttachHeap(GxSharedSection& shared) {
  State().shared = &shared;
  if (shared.firstAttach) {
    // The first process to attach clears the array table and picks the stamp that goes into the
    // array names. Both must be done before any array is looked up.
    std::memset(shared.heapArrays, 0, sizeof shared.heapArrays);
    shared.heapNameStamp = vexa::win::tickCount();
  }
  for (int slot = 0; slot < kHeapArrayLimit; ++slot) UnmapHeapArray(slot);
  shared.firstAttach = 0;
  try {
    State().mutex = std::make_unique<vexa::win::NamedMutex>("GxHeapMutex");
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void DetachHeap() {
  State().mutex.reset();
  for (int slot = 0; slot < kHeapArrayLimit; ++slot) UnmapHeapArray(slot);
  State().shared = nullptr;
}

GxHeapHandle GxMemAlloc(uint32_t flags, uint32_t n) {
  // Leaves room for the 64 extra bytes and for rounding up to 8 without overflowing 32 bits.
  if (n > UINT32_MAX - kGuardExtra - 8) return 0;
  HeapLock lock;
  uint32_t stored = n + kGuardExtra;
  GxHeapHandle handle = Allocate(stored, (flags & kZeroFillBit) != 0);
  if (!handle) return 0;
  std::byte* data = BlockData(handle, "__GlobalLock");
  if (!data) {
    vexa::win::messageBox("Problem locking allocated memory in GxMemAlloc", "GxMem Error",
                          vexa::win::MB_ICONINFORMATION);
    FreeBlock(handle);
    return 0;
  }
  WriteGuards(data, stored);
  return handle;
}

GxHeapHandle GxMemFree(GxHeapHandle handle) {
  if (handle == 0) return 0;
  HeapLock lock;
  // Checked before the block goes back to the heap, after which its bytes are no longer ours to
  // read.
  CheckGuards(handle, "GxMemFree");
  return FreeBlock(handle);
}

// Returns the address 32 bytes into the block, past size and lower guard. No lock count is kept,
// so GxMemUnlock has nothing to undo and merely checks the guards again.
void* GxMemLock(GxHeapHandle handle) {
  if (handle == 0) return nullptr;
  HeapLock lock;
  CheckGuards(handle, "GxMemLock");
  std::byte* data = BlockData(handle, "__GlobalLock");
  return data ? data + 4 + kLowerGuard : nullptr;
}

int GxMemUnlock(GxHeapHandle handle) {
  HeapLock lock;
  CheckGuards(handle, "GxMemUnlock");
  return 1;
}

// Moves the data to a new block even when shrinking; the flags are ignored. The old block is freed
// only after the copy, so a failure leaves it usable.
GxHeapHandle GxMemReAlloc(GxHeapHandle handle, uint32_t n, uint32_t) {
  if (n > UINT32_MAX - kGuardExtra - 8) return 0;
  HeapLock lock;
  std::byte* old = BlockData(handle, "__GlobalSize");
  if (!old) return 0;
  int32_t oldStored = StoredSize(old);
  uint32_t oldBytes = BlockDataBytes(old);
  uint32_t stored = n + kGuardExtra;
  // Zero-filled, so that caller bytes past the copied ones read as zero.
  GxHeapHandle fresh = Allocate(stored, true);
  if (!fresh) return 0;
  std::byte* data = BlockData(fresh, "__GlobalLock");
  old = BlockData(handle, "__GlobalSize");  // allocating may have mapped arrays; the old view stays valid
  if (!data || !old) {
    char text[80];
    std::snprintf(text, sizeof text, "Problem locking hMem %d in GxMemReAlloc\n", static_cast<int>(handle));
    vexa::win::messageBox(text, "GxMem Error", vexa::win::MB_ICONINFORMATION);
    FreeBlock(fresh);
    return 0;
  }
  std::memcpy(data, old, std::min(stored, oldBytes));
  FreeBlock(handle);
  // The old upper guard now lies inside the caller's data.
  if (oldStored < static_cast<int32_t>(stored) && oldStored >= static_cast<int32_t>(kUpperGuard))
    std::memset(data + oldStored - kUpperGuard, 0, kUpperGuard);
  // Must come last: the copy brought over the old size, and after a small growth the cleared range
  // overlaps the new upper guard. From 100 to 110 bytes, 132 to 163 is cleared and the guard fills
  // 142 to 173.
  WriteGuards(data, stored);
  return fresh;
}

// The stored size is checked against the block's room even without debug flags, and an implausible
// one gives 0.
uint32_t GxMemSize(GxHeapHandle handle) {
  if (handle == 0) return 0;
  HeapLock lock;
  std::byte* data = BlockData(handle, "__GlobalSize");
  if (!data) return 0;
  int32_t stored = StoredSize(data);
  return stored >= static_cast<int32_t>(kGuardExtra) && static_cast<uint32_t>(stored) <= BlockDataBytes(data)
             ? static_cast<uint32_t>(stored) - kGuardExtra
             : 0;
}

// The block only grows, and growing moves it, so pointers from earlier calls become invalid. On
// failure the old block and its size stay in place.
void* GrowScratchBlock(uint32_t n) {
  ProcessState& process = Process();
  if (n > process.scratchSize) {
    GxHeapHandle grown = GxMemReAlloc(process.scratchBlock, n, kPlainBlock);
    if (!grown) return nullptr;
    process.scratchBlock = grown;
    process.scratchSize = n;
  }
  return GxMemLock(process.scratchBlock);
}

GxHeapHandle NewText(std::string_view text) {
  // The extra zero-filled byte is the terminator, which the copy below does not write.
  GxHeapHandle handle = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(text.size() + 1));
  if (char* copy = Lock<char>(handle)) std::memcpy(copy, text.data(), text.size());
  return handle;
}

const char* TextOf(GxHeapHandle handle) {
  const char* text = handle ? Lock<const char>(handle) : nullptr;
  return text ? text : "";
}

}  // namespace gx
