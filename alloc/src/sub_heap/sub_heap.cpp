/*
 * Manages one map as a run of adjacent blocks, addressed by unit index from start_. The free
 * blocks form a singly linked list through `next`, ended by endIndex_; it lies in the map itself,
 * so processes that open the map share it. Allocation takes the first fit and falls back on
 * coalesce(), which rebuilds the list in address order, while free() pushes at the front.
 */
#include "sub_heap.h"

namespace corvmem {

SubHeap::SubHeap(void* view, uint32_t capacity, bool initialise) {
  auto base = reinterpret_cast<std::uintptr_t>(view);
  // Skips the map header and rounds up: a 1024-byte map at an aligned address gets endIndex_ 127,
  // which is one block of 126 units and its header.
  std::uintptr_t start = (base + 8 + 7) & ~std::uintptr_t{7};
  std::uintptr_t end = (base + capacity) & ~std::uintptr_t{7};
  if (end < start) end = start;
  header_ = static_cast<SubHeapHeader*>(view);
  start_ = reinterpret_cast<std::byte*>(start);
  end_ = reinterpret_cast<std::byte*>(end);
  endIndex_ = static_cast<int32_t>((end - start) / 8);
  if (initialise) {
    header_->freeCounter = 0;
    header_->freeHead = 0;
    if (endIndex_ > 0) {
      block(0)->next = endIndex_;
      block(0)->units = endIndex_ - 1;
    } else {
      header_->freeHead = endIndex_;
    }
  }
}

std::byte* SubHeap::findFit(int32_t wanted) {
  int32_t previous = -1;
  for (int32_t index = header()->freeHead; index >= 0 && index < endIndex_;) {
    SubHeapBlock* candidate = block(index);
    if (candidate->units >= wanted && static_cast<uint32_t>(index) + 1 <= kMaxPayloadIndex) {
      if (candidate->units > wanted) {
        // The tail needs a header of its own: taking 3 of 126 units at index 0 leaves a block of
        // 122 units at index 4.
        int32_t rest = index + wanted + 1;
        block(rest)->next = candidate->next;
        block(rest)->units = candidate->units - wanted - 1;
        candidate->units = wanted;
        candidate->next = rest;
      }
      if (previous < 0)
        header()->freeHead = candidate->next;
      else
        block(previous)->next = candidate->next;
      candidate->next = kAllocatedMark;
      return start_ + 8 * (std::size_t(index) + 1);
    }
    previous = index;
    index = candidate->next;
  }
  return nullptr;
}

std::byte* SubHeap::allocUnits(uint32_t bytes, uint32_t& payloadBytes) {
  // 64-bit arithmetic keeps the rounding from wrapping for sizes near 4 GB.
  int64_t wanted = (int64_t{bytes} + 7) / 8;
  if (wanted >= endIndex_) return nullptr;
  std::byte* payload = findFit(static_cast<int32_t>(wanted));
  if (!payload) {
    coalesce();
    payload = findFit(static_cast<int32_t>(wanted));
  }
  if (payload) payloadBytes = static_cast<uint32_t>(block(static_cast<int32_t>(payloadIndex(payload)) - 1)->units) * 8;
  return payload;
}

uint32_t SubHeap::free(std::byte* payload) {
  int32_t index = static_cast<int32_t>(payloadIndex(payload)) - 1;
  SubHeapBlock* freed = block(index);
  freed->next = header()->freeHead;
  header()->freeHead = index;
  uint32_t frees = static_cast<uint32_t>(header()->freeCounter) + 1;
  header()->freeCounter = static_cast<int32_t>(frees);
  // Read before coalesce(), which may merge this block with its neighbours and so raise its units.
  uint32_t bytes = static_cast<uint32_t>(freed->units) * 8;
  if (frees % kCoalesceEvery == 0) coalesce();
  return bytes;
}

void SubHeap::coalesce() {
  int32_t lastFree = -1;
  // Rebuilt from nothing, so the list is properly ended even when no block is free or the walk
  // stops early.
  header()->freeHead = endIndex_;
  for (int32_t index = 0; index < endIndex_;) {
    SubHeapBlock* current = block(index);
    if (!plausible(index)) break;  // a damaged heap is not walked further
    if (current->next != kAllocatedMark) {
      for (int32_t following = index + current->units + 1;
           following < endIndex_ && block(following)->next != kAllocatedMark && plausible(following);
           following = index + current->units + 1) {
        current->units += block(following)->units + 1;
      }
      if (lastFree < 0)
        header()->freeHead = index;
      else
        block(lastFree)->next = index;
      current->next = endIndex_;
      lastFree = index;
    }
    index += current->units + 1;
  }
}

}  // namespace corvmem
