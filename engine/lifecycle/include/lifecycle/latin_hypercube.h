// Latin Hypercube strata of one run: per input, a bitmap of the strata used in the current cycle, the free
// strata of each block of 256, and the free strata of each group of 16 blocks kept in a Fenwick tree, so that
// marking a stratum and finding the n-th free one each take a few steps.
//
// The n-th free stratum that a draw moves to lies near the draw's own stratum (n is the draw's share of the
// free strata, and the free strata are spread evenly over the cycle), so the search starts at the draw's own
// block: the free strata before it are the tree's sum for the groups before (a few independent reads of a
// small tree) and the counts of its group's blocks before it (one cache line), and a step or two over
// neighbouring blocks' counts finds the block. A descent of a tree over all blocks from its root, each read
// waiting for the one before, cost most of a draw once the tables of a hundred inputs no longer fit the
// nearest cache.
#pragma once

#include <cstdint>
#include <vector>

namespace vxk {

class LatinHypercubeStrata {
 public:
  static constexpr int32_t kStrataPerBlock = 256;

  // Tables for `inputs` inputs of `strata` strata each (strata < 1 counts as 1), all free. False, with
  // nothing kept, when the memory cannot be had.
  bool allocate(int32_t inputs, int32_t strata);
  // Frees every stratum of every input (a simulation starts).
  void reset();
  // Moves `u` (in (0, 1)) of `input` into a free stratum of its cycle, keeping its offset inside the
  // stratum, marks that stratum and returns the moved value. `iteration` counts within the simulation.
  double pick(double u, int32_t iteration, int32_t input);
  // `pick` for inputs 0 .. count - 1 of one iteration in turn, u[i] moved in place. The stratum each draw
  // lands in is read ahead of its pick: one stratum's byte in a bitmap of many inputs is a cache miss, and
  // reading them ahead lets the misses of several inputs overlap instead of following one another.
  void pickIteration(double* u, int32_t count, int32_t iteration);

  bool allocated() const { return !bitmaps_.empty(); }
  int32_t bitmapBytes() const { return bytes_; }
  int32_t freeStrata(int32_t input) const { return counts(input)[groups_]; }
  bool used(int32_t input, int32_t stratum) const;

 private:
  uint8_t* bitmap(int32_t input) { return bitmaps_.data() + static_cast<std::size_t>(input) * bytes_; }
  // Per input: the Fenwick tree of the groups' free strata (node i covers groups (i & (i + 1)) .. i), then
  // the free strata of the input.
  int32_t* counts(int32_t input) { return counts_.data() + static_cast<std::size_t>(input) * (groups_ + 1); }
  const int32_t* counts(int32_t input) const {
    return counts_.data() + static_cast<std::size_t>(input) * (groups_ + 1);
  }
  // Per input: the free strata of each block, for whole groups (the blocks past the last are empty).
  uint16_t* blockFree(int32_t input) {
    return blockFree_.data() + static_cast<std::size_t>(input) * groups_ * kBlocksPerGroup;
  }
  static constexpr int32_t kBlocksPerGroup = 16;
  void clearInput(int32_t input);
  // The (t + 1)-th free stratum from stratum 0, looked for from block `near` on.
  int32_t nthFreeStratum(int32_t input, int32_t t, int32_t near);
  void mark(int32_t input, int32_t stratum);

  int32_t strata_ = 0;
  int32_t inputs_ = 0;
  int32_t bytes_ = 0;   // bitmap bytes per input
  int32_t blocks_ = 0;  // blocks of 32 bytes per input
  int32_t groups_ = 0;  // groups of blocks per input
  std::vector<uint8_t> bitmaps_;
  std::vector<int32_t> counts_;
  std::vector<uint16_t> blockFree_;
};

}  // namespace vxk
