/*
 * Gathers pieces of text in one string, passes the whole to a process-wide writer and then drops
 * it. The writer sits behind a mutex; a collector's own text and capacity have no lock. Capacity
 * is counted apart from the string's own, in whole steps of kGrowth.
 */
#include "clipboard_collector.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace vxk::functionlist {
namespace {

std::mutex writerGuard;
ClipboardWriter& Writer() {
  static ClipboardWriter writer;
  return writer;
}

// The collection's counters live in 32-bit fields of the instance.
constexpr std::size_t kMaxCapacity = std::numeric_limits<int32_t>::max();

}  // namespace

ClipboardWriter SetClipboardWriter(ClipboardWriter writer) {
  std::lock_guard lock(writerGuard);
  return std::exchange(Writer(), std::move(writer));
}

bool ClipboardCollector::append(std::string_view text) {
  // The extra byte is for the ending zero: 16,384 characters need 16,385 bytes, so the capacity
  // becomes 32,768.
  std::size_t needed = text_.size() + text.size() + 1;
  std::size_t capacity = std::max(capacity_, kGrowth);
  while (capacity < needed && capacity <= kMaxCapacity - kGrowth) capacity += kGrowth;
  if (capacity < needed) return false;
  try {
    text_.reserve(capacity);
    text_.append(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity_ = capacity;
  return true;
}

bool ClipboardCollector::handOver(int32_t ownerWindow) {
  ClipboardWriter writer;
  {
    // The writer is copied under the lock and called after its release, so it may itself call
    // SetClipboardWriter without a deadlock.
    std::lock_guard lock(writerGuard);
    writer = Writer();
  }
  bool written = writer && writer(ownerWindow, text_);
  discard();
  return written;
}

void ClipboardCollector::discard() {
  text_.clear();
  text_.shrink_to_fit();
  capacity_ = 0;
}

}  // namespace vxk::functionlist
