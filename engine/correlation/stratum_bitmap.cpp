// The free strata are counted per 64-bit word in a Fenwick tree, so that finding the t-th free stratum
// costs a logarithmic descent and one word, not a walk over the bitmap from its start.
#include "correlation/stratum_bitmap.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace vxk::correlation {

StratumBitmap::StratumBitmap(int32_t strata)
    : strata_(strata),
      free_(strata),
      used_((static_cast<std::size_t>(strata) + 63) / 64),
      freePerWord_(used_.size() + 1, 0) {
  if (const int tail = strata % 64; tail != 0) used_.back() = ~uint64_t{0} << tail;
  const std::size_t words = used_.size();
  for (std::size_t w = 1; w <= words; ++w) {
    freePerWord_[w] += std::popcount(~used_[w - 1]);
    if (const std::size_t parent = w + (w & -w); parent <= words) freePerWord_[parent] += freePerWord_[w];
  }
}

StratumBitmap::Pick StratumBitmap::pick(double u) {
  assert(free_ > 0);
  const int32_t natural = std::clamp(static_cast<int32_t>(strata_ * u), 0, strata_ - 1);
  int32_t chosen = natural;
  if (used_[natural / 64] >> (natural % 64) & 1) {
    const int32_t rank = std::min(static_cast<int32_t>(std::floor(free_ * u)) + 1, free_);
    chosen = findFree(rank);
  }
  take(chosen);
  return {natural, chosen};
}

void StratumBitmap::take(int32_t stratum) {
  used_[stratum / 64] |= uint64_t{1} << (stratum % 64);
  --free_;
  for (std::size_t w = stratum / 64 + 1; w < freePerWord_.size(); w += w & -w) --freePerWord_[w];
}

int32_t StratumBitmap::findFree(int32_t rank) const {
  const std::size_t words = used_.size();
  std::size_t position = 0;
  for (std::size_t step = std::bit_floor(words); step != 0; step >>= 1)
    if (position + step <= words && freePerWord_[position + step] < rank) {
      position += step;
      rank -= freePerWord_[position];
    }
  // Word `position` holds the stratum; clear the free bits below it.
  uint64_t freeBits = ~used_[position];
  for (int32_t i = 1; i < rank; ++i) freeBits &= freeBits - 1;
  return static_cast<int32_t>(position * 64) + std::countr_zero(freeBits);
}

}  // namespace vxk::correlation
