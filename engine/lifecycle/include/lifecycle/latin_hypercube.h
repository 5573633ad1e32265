// Latin Hypercube strata of one run: per input, a bitmap of the strata used in the current cycle and the
// free strata per block of 256 kept in a Fenwick tree, so that marking a stratum and finding the n-th free
// one each take a few steps per doubling of the strata (a draw costs about what a shuffle's swap costs).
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
  int32_t freeStrata(int32_t input) const { return counts(input)[blocks_]; }
  bool used(int32_t input, int32_t stratum) const;

 private:
  uint8_t* bitmap(int32_t input) { return bitmaps_.data() + static_cast<std::size_t>(input) * bytes_; }
  // Per input: the Fenwick tree of the blocks' free strata (node i covers blocks (i & (i + 1)) .. i), then
  // the free strata of the input.
  int32_t* counts(int32_t input) { return counts_.data() + static_cast<std::size_t>(input) * (blocks_ + 1); }
  const int32_t* counts(int32_t input) const {
    return counts_.data() + static_cast<std::size_t>(input) * (blocks_ + 1);
  }
  void clearInput(int32_t input);
  int32_t nthFreeStratum(int32_t input, int32_t t);
  void mark(int32_t input, int32_t stratum);

  int32_t strata_ = 0;
  int32_t inputs_ = 0;
  int32_t bytes_ = 0;   // bitmap bytes per input
  int32_t blocks_ = 0;  // blocks of 32 bytes per input
  int32_t topStep_ = 0; // the highest power of two not above blocks_
  std::vector<uint8_t> bitmaps_;
  std::vector<int32_t> counts_;
};

}  // namespace vxk
