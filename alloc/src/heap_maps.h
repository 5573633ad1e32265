// The shared sub-heap over up to 128 named maps, and this process's view of them. Callers hold the heap
// mutex around every call.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform.h"
#include "sub_heap.h"

namespace corvmem {

class HeapMaps {
 public:
  explicit HeapMaps(SharedTable& table) : table_(table) {}

  // First fit over the maps in the documented order; a new map when none has room. Returns the shared
  // handle, or 0 (also when a map that must be opened cannot be).
  uint32_t allocate(uint32_t needed);
  // Frees the block of a shared handle; false when its map cannot be opened.
  bool free(uint32_t handle);
  // Address of the block memory (size word) of a shared handle and the bytes it may span; null when the
  // map cannot be opened or the position lies outside it.
  std::byte* resolve(uint32_t handle, std::size_t& limit);
  void unmapEmpty();
  void unmapAll();

  bool mapped(int index) const { return maps_[index].mapping != nullptr; }

  static std::string MapName(uint32_t stamp, int index) {
    char name[48];
    std::snprintf(name, sizeof name, "ShrMemHeapArray%8.8X[%4.4X]", stamp, static_cast<unsigned>(index));
    return name;
  }

 private:
  bool select(int index);
  bool create(int index, uint32_t needed);
  uint32_t allocateIn(int index, uint32_t needed);
  int mapCount() const { return table_.mapCount; }

  struct Map {
    std::unique_ptr<platform::Mapping> mapping;
    SubHeap heap;
  };
  SharedTable& table_;
  std::array<Map, kMapLimit> maps_;
};

inline constexpr uint32_t kSharedBit = 0x80000000u;
inline int MapIndexOf(uint32_t handle) { return static_cast<int>((handle >> 24) & 0x7F); }
inline uint32_t PayloadIndexOf(uint32_t handle) { return handle & kMaxPayloadIndex; }

}  // namespace corvmem
