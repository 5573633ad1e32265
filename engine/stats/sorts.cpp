// Quicksort on ranges of 20 items or more, then one straight insertion pass over the whole array. The
// largest item is moved to the end first so that the partition scans need no bounds checks; the scans
// stop on an item that compares neither less nor greater, so even a not-a-number cannot take them out of
// the array. The smaller part is sorted recursively and the larger one by the loop, which bounds the
// stack depth by log2(n) and needs no extra memory. Inputs on which the middle pivot keeps splitting off
// few items (an organ pipe: a series rising then falling) would take quadratic time: a range still being
// partitioned after 2 log2(n) rounds is heap-sorted instead, in place as well. A long series of doubles is
// sorted by its bits through a copy instead when memory allows (the same result; see SortedByKeys).
#include "stats/sorts.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// A double as an unsigned key in the same order: negative numbers' bits reversed, positive ones' above them.
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
std::uint64_t OrderKey(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits & kSignBit) ? ~bits : bits | kSignBit;
}
double FromOrderKey(std::uint64_t key) { return std::bit_cast<double>((key & kSignBit) ? key & ~kSignBit : ~key); }

// A long series of doubles (a whole simulation's results of an output) sorted by its keys, a digit of at most
// twelve to sixteen bits a pass, through a second array as long as the series: several times faster than the
// in-place scheme, and the same array once the zeros are in sign order, so not for a series with a NaN (whose
// place is the scheme's own). Only the bits in which the keys differ are passed over: a series widened from
// floats (the results store's) has 29 low bits of zeros, and values of one sign and a few binades share their
// top bits, so that three passes order it instead of six. The passes go back and forth between the two arrays
// and the last one puts the values in the series': the first reads the keys from the second array when the
// passes are odd in number, else from the series itself. False, nothing changed, for those and when the memory
// is not there.
constexpr std::size_t kSmallestKeySortedSeries = 1024;

// The counts of each pass's digits (bits low + pass * digitBits on) in one read of the keys, which are written
// to `keys`; the passes a constant, so that the loop over them unrolls.
template <int kPasses>
void CountDigits(std::span<const double> values, int low, int digitBits, std::uint64_t* keys, std::uint32_t* counts) {
  const std::size_t buckets = std::size_t{1} << digitBits;
  for (std::size_t i = 0; i < values.size(); ++i) {
    keys[i] = OrderKey(values[i]);
    const std::uint64_t key = keys[i] >> low;
    for (int pass = 0; pass < kPasses; ++pass) ++counts[pass * buckets + ((key >> (pass * digitBits)) & (buckets - 1))];
  }
}

// One pass: the keys read by `key(i)` placed in `place(at, key)` by their digit at `shift`.
template <class Key, class Place>
void MoveByDigit(std::size_t n, int shift, std::size_t buckets, std::uint32_t* count, Key key, Place place) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = key(i);
    place(count[(k >> shift) & (buckets - 1)]++, k);
  }
}

bool SortedByKeys(std::span<double> values) {
  const std::size_t n = values.size();
  // Wider digits for a longer series, whose counts' passes over the digits weigh less per value: a whole
  // run's series of a hundred thousand floats then takes two passes instead of three.
  const int mostDigitBits = std::clamp(static_cast<int>(std::bit_width(n)) - 3, 12, 16);
  if (n > UINT32_MAX) return false;
  std::uint64_t differing = 0;
  const std::uint64_t first = OrderKey(values[0]);
  for (const double x : values) {
    if (x != x) return false;
    differing |= OrderKey(x) ^ first;
  }
  if (differing == 0) return true;  // every value the same bits
  const int low = std::countr_zero(differing);
  const int bits = std::bit_width(differing) - low;
  const int passes = (bits + mostDigitBits - 1) / mostDigitBits;
  const int digitBits = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digitBits;
  std::unique_ptr<std::uint64_t[]> keys(new (std::nothrow) std::uint64_t[n]);
  std::unique_ptr<std::uint32_t[]> counts(new (std::nothrow) std::uint32_t[passes * buckets]());
  if (!keys || !counts) return false;
  switch (passes) {
    case 1: CountDigits<1>(values, low, digitBits, keys.get(), counts.get()); break;
    case 2: CountDigits<2>(values, low, digitBits, keys.get(), counts.get()); break;
    case 3: CountDigits<3>(values, low, digitBits, keys.get(), counts.get()); break;
    case 4: CountDigits<4>(values, low, digitBits, keys.get(), counts.get()); break;
    case 5: CountDigits<5>(values, low, digitBits, keys.get(), counts.get()); break;
    default: CountDigits<6>(values, low, digitBits, keys.get(), counts.get()); break;
  }
  // A pass whose digit is one for all moves nothing.
  int moving[6];
  int movingPasses = 0;
  for (int pass = 0; pass < passes; ++pass)
    if (counts[pass * buckets + ((first >> (low + pass * digitBits)) & (buckets - 1))] != n)
      moving[movingPasses++] = pass;
  // The series' own array holds keys between passes, as their bits.
  std::uint64_t* const second = keys.get();
  const auto keyInSeries = [values](std::size_t i) { return std::bit_cast<std::uint64_t>(values[i]); };
  const auto keyInSecond = [second](std::size_t i) { return second[i]; };
  const auto toSeries = [values](std::uint32_t at, std::uint64_t key) { values[at] = std::bit_cast<double>(key); };
  const auto toSecond = [second](std::uint32_t at, std::uint64_t key) { second[at] = key; };
  for (int m = 0; m < movingPasses; ++m) {
    std::uint32_t* const count = counts.get() + moving[m] * buckets;
    const int shift = low + moving[m] * digitBits;
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < buckets; ++b) start += std::exchange(count[b], start);
    const bool fromSecond = (movingPasses - m) % 2 == 1;  // the last pass reads the second array
    if (m + 1 == movingPasses)
      MoveByDigit(n, shift, buckets, count, keyInSecond,
                  [values](std::uint32_t at, std::uint64_t key) { values[at] = FromOrderKey(key); });
    else if (fromSecond)
      MoveByDigit(n, shift, buckets, count, keyInSecond, toSeries);
    else if (m == 0)  // the series still holds its values
      MoveByDigit(
          n, shift, buckets, count, [values](std::size_t i) { return OrderKey(values[i]); }, toSecond);
    else
      MoveByDigit(n, shift, buckets, count, keyInSeries, toSecond);
  }
  return true;
}

// Zeros of both signs compare equal, so a sort or a merge leaves them in an order of its own; in sign order, as
// their keys order them, a sample ordered whole and one ordered piece by piece are the same array.
void orderZerosBySign(std::span<double> ordered) {
  const auto [from, to] = std::equal_range(ordered.begin(), ordered.end(), 0.0);
  auto negative = std::count_if(from, to, [](double x) { return x == 0 && std::signbit(x); });
  for (auto it = from; it != to; ++it)
    if (*it == 0) *it = negative-- > 0 ? -0.0 : 0.0;  // a NaN in an unordered array keeps its place
}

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
void sortDoubleArray(std::span<double> values) {
  if (values.size() >= kSmallestKeySortedSeries && SortedByKeys(values)) return;
  sortValues(values);
  orderZerosBySign(values);
}

void mergeSortedValues(std::vector<double>& ordered, std::span<const double> added) {
  const auto kept = static_cast<std::ptrdiff_t>(ordered.size());
  ordered.resize(ordered.size() + added.size());
  auto unplaced = ordered.begin() + kept;  // the ordered values not yet moved end here
  auto next = ordered.end();               // the next value placed from the back ends here
  for (std::size_t i = added.size(); i-- > 0;) {
    const auto above = std::upper_bound(ordered.begin(), unplaced, added[i]);
    next = std::move_backward(above, unplaced, next);
    *--next = added[i];
    unplaced = above;
  }
  orderZerosBySign(ordered);
}

}  // namespace vxk::stats
