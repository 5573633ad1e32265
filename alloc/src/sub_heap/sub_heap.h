// The first-fit sub-heap that lives inside one shared map: an 8-byte map header {free counter, free-list
// head} followed by blocks of an 8-byte header {next, units} and their payload, in 8-byte units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvmem {

inline constexpr int32_t kAllocatedMark = -1;     // `next` of a block in use
inline constexpr uint32_t kCoalesceEvery = 1000;  // frees between two merges of a map

struct SubHeapHeader {
  int32_t freeCounter;
  int32_t freeHead;
};

struct SubHeapBlock {
  int32_t next;
  int32_t units;
};

// A view of one map's heap: [start, end) in bytes, both 8-aligned.
class SubHeap {
 public:
  SubHeap() = default;
  // Computes start and end for a map of `capacity` bytes at `view`; with `initialise` lays out one free
  // block over the whole heap.
  SubHeap(void* view, uint32_t capacity, bool initialise);

  bool valid() const { return start_ != nullptr; }
  std::byte* start() const { return start_; }
  int32_t endIndex() const { return endIndex_; }

  // First fit for `bytes` of payload; merges once and retries when nothing fits. Returns the payload
  // address or null, and the payload length taken in `payloadBytes`.
  std::byte* allocUnits(uint32_t bytes, uint32_t& payloadBytes);
  // Pushes the block of `payload` on the free list; every kCoalesceEvery-th free of the map merges.
  // Returns the payload bytes given back.
  uint32_t free(std::byte* payload);
  void coalesce();

  // Unit index of a payload address and back; `contains` checks that a payload of `bytes` lies inside.
  uint32_t payloadIndex(const std::byte* payload) const { return static_cast<uint32_t>((payload - start_) / 8); }
  std::byte* payloadAt(uint32_t index) const { return start_ + std::size_t{8} * index; }
  bool contains(const std::byte* payload, std::size_t bytes) const {
    return payload >= start_ + 8 && payload <= end_ && bytes <= static_cast<std::size_t>(end_ - payload);
  }

 private:
  SubHeapHeader* header() const { return header_; }
  SubHeapBlock* block(int32_t index) const { return reinterpret_cast<SubHeapBlock*>(start_ + 8 * std::size_t(index)); }
  std::byte* findFit(int32_t wanted);
  bool plausible(int32_t index) const { return block(index)->units >= 0 && block(index)->units < endIndex_ - index; }

  SubHeapHeader* header_ = nullptr;
  std::byte* start_ = nullptr;
  std::byte* end_ = nullptr;
  int32_t endIndex_ = 0;
};

// Handles keep the payload position in 24 bits: a block further into a map cannot be named.
inline constexpr uint32_t kMaxPayloadIndex = 0x00FFFFFF;

}  // namespace corvmem
