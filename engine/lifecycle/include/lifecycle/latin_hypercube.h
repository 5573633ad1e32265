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
//
// A run's iterations draw all inputs' uniforms in turn, so a draw of each input lands at random in its own
// tables while the tables of the others and the model push them out of the caches: a miss per draw. The
// draws of a run are therefore picked ahead, for up to a few hundred iterations at a time and one input
// after another, each input's tables read in one go (see drawIteration).
#pragma once

#include <cstdint>
#include <vector>

#include "instance_state.h"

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
  // The uniforms of inputs 0 .. count - 1 in `iteration`: `count` open draws of `random` in input order,
  // each moved by `pick` in turn, the very values that drawing them now and picking one by one gives.
  // Later iterations, up to `lastIteration`, are drawn ahead from a copy of `random` and picked input by
  // input; an iteration takes its values from them while `random` stands where they were drawn from (the
  // generator's state is compared whole). When anything else drew in between, or a `pick` comes first,
  // the strata of the picks not taken are given back before anything else is picked.
  void drawIteration(RandomState& random, int32_t iteration, int32_t lastIteration, double* u, int32_t count);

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
  void unmark(int32_t input, int32_t stratum);
  // `pick` of a known input in the iteration at `place` of its cycle (`cycleEnded`: the place is 0 after
  // a whole cycle): the stratum chosen and marked; -1, with nothing marked, when the draw would start a
  // new cycle and `mayStartCycle` is false.
  int32_t choose(double u, int32_t place, bool cycleEnded, int32_t input, bool mayStartCycle);
  // Reads the input's bitmap and block counts into the cache ahead of many picks.
  void sweepTables(int32_t input);

  // Picks made ahead: the draws of every input for iterations aheadFirst_ .. + aheadLength_ - 1 (room for
  // `aheadCapacity_`), per input the moved values and the strata chosen, and the generator's state before
  // each iteration's draws and after the last. The first `aheadTaken_` iterations are taken.
  // The first iteration of a batch is taken as it is made: only the later ones can be given back, and
  // none of those starts a cycle, so giving one back clears its stratum's mark and nothing else.
  void makeAhead(const RandomState& random, int32_t iteration, int32_t length);
  void giveBackAhead();
  std::vector<double> aheadValues_;
  std::vector<int32_t> aheadChosen_;
  std::vector<RandomState> aheadStates_;
  int32_t aheadCapacity_ = 0;
  int32_t aheadFirst_ = 0;
  int32_t aheadLength_ = 0;
  int32_t aheadTaken_ = 0;
  int32_t aheadSpan_ = 0;  // the next batch's length: small after a batch was cut short, doubling after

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
