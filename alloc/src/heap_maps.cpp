/*
 * Spreads shared blocks over several mapped sub-heaps and turns handles back into addresses. Sizes
 * and use counts lie in the table common to the processes, while the views are this process's own
 * and are opened when a handle first needs them. Allocation and freeing change both, so callers
 * hold the heap lock around them.
 */
#include "heap_maps.h"

#include <algorithm>

namespace corvmem {
namespace {
constexpr uint32_t kMegabyte = 1048576;
}

bool HeapMaps::create(int index, uint32_t needed) {
  // Rounds the request up to 8 and adds 24 bytes: 100 needs 104 + 24 = 128. Map 2 would still
  // start at 3 MB, as the larger of the two sizes counts.
  uint64_t minimum = ((uint64_t{needed} + 7) & ~uint64_t{7}) + 24;
  uint64_t size = std::max<uint64_t>(uint64_t(index + 1) * kMegabyte, minimum);
  if (size > UINT32_MAX) return false;
  std::string name = MapName(table_.nameStamp, index);
  std::unique_ptr<platform::Mapping> mapping;
  // A view that cannot be had is retried at 95 % until the minimum.
  while (size >= minimum && !(mapping = platform::CreateMapping(name, static_cast<uint32_t>(size))))
    size = static_cast<uint64_t>(static_cast<double>(size) * 0.95);
  if (!mapping) return false;
  maps_[index].heap = SubHeap(mapping->view(), static_cast<uint32_t>(size), true);
  maps_[index].mapping = std::move(mapping);
  table_.maps[index].capacity = static_cast<uint32_t>(size);
  table_.maps[index].used = 0;
  table_.mapCount = static_cast<int16_t>(std::max(mapCount(), index + 1));
  return true;
}

bool HeapMaps::select(int index) {
  if (mapped(index)) return true;
  uint32_t capacity = table_.maps[index].capacity;
  auto mapping = platform::OpenMapping(MapName(table_.nameStamp, index), capacity);
  if (!mapping) return false;
  maps_[index].heap = SubHeap(mapping->view(), capacity, false);
  maps_[index].mapping = std::move(mapping);
  return true;
}

uint32_t HeapMaps::allocateIn(int index, uint32_t needed) {
  uint32_t payloadBytes = 0;
  std::byte* payload = maps_[index].heap.allocUnits(needed, payloadBytes);
  if (!payload) return 0;
  table_.maps[index].used += payloadBytes;
  return kSharedBit | uint32_t(index) << 24 | maps_[index].heap.payloadIndex(payload);
}

uint32_t HeapMaps::allocate(uint32_t needed) {
  uint32_t handle = 0;
  bool openFailed = false;
  auto freeBytes = [&](int index) { return table_.maps[index].capacity - table_.maps[index].used; };

  int roomiest = -1;
  for (int index = 0; index < mapCount(); ++index)
    if (mapped(index) && (roomiest < 0 || int32_t(freeBytes(index)) > int32_t(freeBytes(roomiest)))) roomiest = index;
  if (roomiest >= 0) handle = allocateIn(roomiest, needed);

  // Free bytes are a total and may lie scattered, so allocateIn() can still return 0 and the
  // search goes on.
  for (int index = 0; !handle && index < mapCount(); ++index)
    if (mapped(index) && freeBytes(index) >= needed) handle = allocateIn(index, needed);

  for (int index = 0; !handle && !openFailed && index < mapCount(); ++index) {
    if (mapped(index) || !platform::MappingExists(MapName(table_.nameStamp, index))) continue;
    if (select(index))
      handle = allocateIn(index, needed);
    else
      openFailed = true;
  }

  // After a failed open no map is made: the unopened one still exists, and create() on its index
  // would reset its table entry.
  if (!handle && !openFailed) {
    for (int index = 0; index < kMapLimit; ++index) {
      if (mapped(index)) continue;
      if (create(index, needed)) handle = allocateIn(index, needed);
      break;
    }
  }
  unmapEmpty();
  return handle;
}

bool HeapMaps::free(uint32_t handle) {
  int index = MapIndexOf(handle);
  if (!select(index)) return false;
  std::size_t limit = 0;
  std::byte* payload = resolve(handle, limit);
  if (!payload) return false;
  uint32_t bytes = maps_[index].heap.free(payload);
  const uint32_t used = table_.maps[index].used;  // a packed field: read and written by value
  // Stops at 0, since an unsigned wrap would leave the map looking in use and keep unmapEmpty()
  // from dropping it.
  table_.maps[index].used = used >= bytes ? used - bytes : 0;
  unmapEmpty();
  return true;
}

std::byte* HeapMaps::resolve(uint32_t handle, std::size_t& limit) {
  int index = MapIndexOf(handle);
  if (!select(index)) return nullptr;
  const SubHeap& heap = maps_[index].heap;
  std::byte* payload = heap.payloadAt(PayloadIndexOf(handle));
  // The 24 bytes are the size area of 8 and the two guards of 8 each, the least a guarded block
  // takes.
  if (!heap.contains(payload, 24)) return nullptr;
  // Reaches to the end of the heap, not of the block; HandleToArea() checks the size word against
  // it.
  limit = static_cast<std::size_t>(heap.start() + std::size_t{8} * heap.endIndex() - payload);
  return payload;
}

// The use count covers every process, so a view goes only when no blocks are counted in its map.
// mapCount stays as it is, which is why loops test mapped().
void HeapMaps::unmapEmpty() {
  for (int index = 0; index < mapCount(); ++index) {
    if (mapped(index) && table_.maps[index].used == 0) {
      maps_[index].mapping.reset();
      maps_[index].heap = SubHeap();
    }
  }
}

void HeapMaps::unmapAll() {
  for (Map& map : maps_) {
    map.mapping.reset();
    map.heap = SubHeap();
  }
}

}  // namespace corvmem
