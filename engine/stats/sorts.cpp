// Quicksort on ranges of 20 items or more, then one straight insertion pass over the whole array. The
// largest item is moved to the end first so that the partition scans need no bounds checks; the scans
// stop on an item that compares neither less nor greater, so even a not-a-number cannot take them out of
// the array. The smaller part is sorted recursively and the larger one by the loop, which bounds the
// stack depth by log2(n) and needs no extra memory. Inputs on which the middle pivot keeps splitting off
// few items (an organ pipe: a series rising then falling) would take quadratic time: a range still being
// partitioned after 2 log2(n) rounds is heap-sorted instead, in place as well.
#include "stats/sorts.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace vxk::stats {

namespace {

constexpr std::ptrdiff_t kSmallestPartitionedRange = 20;

struct NoCompanion {};

template <class T, class C>
class InPlaceSort {
 public:
  InPlaceSort(T* values, C* companion) : values_(values), companion_(companion) {}

  void run(std::ptrdiff_t n) {
    if (n < 2) return;
    std::ptrdiff_t largest = 0;
    for (std::ptrdiff_t i = 1; i < n; ++i)
      if (values_[i] > values_[largest]) largest = i;
    swapItems(largest, n - 1);
    partitionRanges(0, n - 2, 2 * std::bit_width(static_cast<std::size_t>(n)));
    insertionPass(n);
  }

 private:
  void swapItems(std::ptrdiff_t a, std::ptrdiff_t b) {
    std::swap(values_[a], values_[b]);
    if constexpr (!std::is_same_v<C, NoCompanion>) std::swap(companion_[a], companion_[b]);
  }

  // Requires values_[hi + 1] to be at least every item of lo..hi.
  void partitionRanges(std::ptrdiff_t lo, std::ptrdiff_t hi, int roundsLeft) {
    while (hi - lo >= kSmallestPartitionedRange) {
      if (roundsLeft-- == 0) {
        heapSort(lo, hi);
        return;
      }
      swapItems(lo + (hi - lo) / 2, lo);
      const T pivot = values_[lo];
      std::ptrdiff_t i = lo;
      std::ptrdiff_t j = hi + 1;
      for (;;) {
        do ++i;
        while (values_[i] < pivot);
        do --j;
        while (values_[j] > pivot);
        if (j < i) break;
        swapItems(i, j);
      }
      swapItems(lo, j);
      if (j - 1 - lo < hi - i) {
        partitionRanges(lo, j - 1, roundsLeft);
        lo = i;
      } else {
        partitionRanges(i, hi, roundsLeft);
        hi = j - 1;
      }
    }
  }

  void heapSort(std::ptrdiff_t lo, std::ptrdiff_t hi) {
    const std::ptrdiff_t n = hi - lo + 1;
    for (std::ptrdiff_t root = n / 2 - 1; root >= 0; --root) siftDown(lo, root, n);
    for (std::ptrdiff_t end = n - 1; end > 0; --end) {
      swapItems(lo, lo + end);
      siftDown(lo, 0, end);
    }
  }

  // Restores the max-heap below root in the heap of n items starting at base.
  void siftDown(std::ptrdiff_t base, std::ptrdiff_t root, std::ptrdiff_t n) {
    for (std::ptrdiff_t child = 2 * root + 1; child < n; child = 2 * root + 1) {
      if (child + 1 < n && values_[base + child] < values_[base + child + 1]) ++child;
      if (!(values_[base + root] < values_[base + child])) return;
      swapItems(base + root, base + child);
      root = child;
    }
  }

  void insertionPass(std::ptrdiff_t n) {
    for (std::ptrdiff_t i = 1; i < n; ++i) {
      const T item = values_[i];
      if (!(values_[i - 1] > item)) continue;
      std::ptrdiff_t j = i;
      if constexpr (std::is_same_v<C, NoCompanion>) {
        while (j > 0 && values_[j - 1] > item) {
          values_[j] = values_[j - 1];
          --j;
        }
        values_[j] = item;
      } else {
        const C companionItem = companion_[i];
        while (j > 0 && values_[j - 1] > item) {
          values_[j] = values_[j - 1];
          companion_[j] = companion_[j - 1];
          --j;
        }
        values_[j] = item;
        companion_[j] = companionItem;
      }
    }
  }

  T* values_;
  C* companion_;
};

template <class T>
void sortValues(std::span<T> values) {
  InPlaceSort<T, NoCompanion>(values.data(), nullptr).run(static_cast<std::ptrdiff_t>(values.size()));
}

template <class T, class C>
void sortWithCompanion(std::span<T> values, std::span<C> companion) {
  assert(companion.size() == values.size());
  InPlaceSort<T, C>(values.data(), companion.data()).run(static_cast<std::ptrdiff_t>(values.size()));
}

}  // namespace

void sortFloatArray(std::span<float> values) { sortValues(values); }
void sortFloatArray(std::span<float> values, std::span<std::int32_t> companion) {
  sortWithCompanion(values, companion);
}
void sortLongArray(std::span<std::int32_t> values) { sortValues(values); }
void sortLongArray(std::span<std::int32_t> values, std::span<std::int32_t> companion) {
  sortWithCompanion(values, companion);
}
void sortDoubleArray(std::span<double> values) { sortValues(values); }

}  // namespace vxk::stats
