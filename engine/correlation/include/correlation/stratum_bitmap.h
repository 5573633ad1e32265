// The strata of one block of M uniforms: stratum s covers [s/M, (s+1)/M). A uniform whose own stratum is
// taken moves into a free one, keeping its position inside the stratum, so that M picks use every
// stratum once.
#pragma once

#include <cstdint>
#include <vector>

namespace vxk::correlation {

class StratumBitmap {
 public:
  explicit StratumBitmap(int32_t strata);

  struct Pick {
    int32_t natural;  // the stratum of u itself
    int32_t chosen;   // the stratum taken
  };

  // Takes the stratum of u (0 < u < 1) when it is free, else the (floor((free) u) + 1)-th free stratum
  // counted from stratum 0. Every stratum must not be taken yet (at most M picks).
  Pick pick(double u);

  int32_t freeCount() const { return free_; }

 private:
  void take(int32_t stratum);
  int32_t findFree(int32_t rank) const;  // the rank-th free stratum, rank from 1

  int32_t strata_;
  int32_t free_;
  std::vector<uint64_t> used_;        // one bit per stratum; the bits past the last stratum count as used
  std::vector<int32_t> freePerWord_;  // Fenwick tree (1-based) of the free strata of each 64-bit word
};

}  // namespace vxk::correlation
