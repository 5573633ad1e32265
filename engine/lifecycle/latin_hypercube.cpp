#include "lifecycle/latin_hypercube.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vxk {
namespace {

constexpr int32_t kBytesPerBlock = 32;

// Clear bits of every byte value.
constexpr std::array<uint8_t, 256> kFreeBitCount = [] {
  std::array<uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int set = 0;
    for (int bit = 0; bit < 8; ++bit) set += (value >> bit) & 1;
    table[value] = static_cast<uint8_t>(8 - set);
  }
  return table;
}();

// The place of the (k + 1)-th clear bit of every byte value, for k below its clear bits.
constexpr std::array<std::array<uint8_t, 8>, 256> kNthFreeBit = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (!((value >> bit) & 1)) table[value][k++] = static_cast<uint8_t>(bit);
  }
  return table;
}();

// Set bits of a word, in a few instructions where the processor has no instruction of its own for it
// (the build's baseline has none, and the library's routine costs a call per word).
int32_t SetBits(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int32_t>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

bool LatinHypercubeStrata::allocate(int32_t inputs, int32_t strata) {
  strata_ = std::max(strata, 1);
  inputs_ = std::max(inputs, 0);
  bytes_ = static_cast<int32_t>((static_cast<int64_t>(strata_) + 7) / 8);
  blocks_ = (bytes_ + kBytesPerBlock - 1) / kBytesPerBlock;
  topStep_ = 1;
  while (topStep_ * 2 <= blocks_) topStep_ *= 2;
  try {
    // The scan for a free stratum reads eight bytes at a time: the last input's may run past its bitmap.
    bitmaps_.assign(static_cast<std::size_t>(inputs_) * bytes_ + sizeof(uint64_t), 0);
    counts_.assign(static_cast<std::size_t>(inputs_) * (blocks_ + 1), 0);
  } catch (const std::bad_alloc&) {
    *this = LatinHypercubeStrata{};
    return false;
  } catch (const std::length_error&) {
    *this = LatinHypercubeStrata{};
    return false;
  }
  reset();
  return true;
}

void LatinHypercubeStrata::reset() {
  for (int32_t input = 0; input < inputs_; ++input) clearInput(input);
}

void LatinHypercubeStrata::clearInput(int32_t input) {
  std::memset(bitmap(input), 0, bytes_);
  int32_t* tree = counts(input);
  for (int32_t b = 0; b < blocks_; ++b) tree[b] = std::min(kStrataPerBlock, strata_ - b * kStrataPerBlock);
  // Each node adds itself to its parent: the tree built in one pass.
  for (int32_t b = 0; b < blocks_; ++b) {
    const int32_t parent = b | (b + 1);
    if (parent < blocks_) tree[parent] += tree[b];
  }
  tree[blocks_] = strata_;
}

bool LatinHypercubeStrata::used(int32_t input, int32_t stratum) const {
  const uint8_t* m = bitmaps_.data() + static_cast<std::size_t>(input) * bytes_;
  return (m[stratum / 8] >> (stratum % 8)) & 1;
}

// The (t + 1)-th free stratum from stratum 0: the block by descending the tree, then bytes by their
// free-bit counts, then the place of the wanted free bit in the last byte.
int32_t LatinHypercubeStrata::nthFreeStratum(int32_t input, int32_t t) {
  const int32_t* tree = counts(input);
  const uint8_t* m = bitmap(input);
  int32_t block = 0;  // blocks before the one found
  int32_t found = 0;  // their free strata
  for (int32_t step = topStep_; step > 0; step /= 2) {
    const int32_t next = block + step;
    if (next <= blocks_ && found + tree[next - 1] <= t) {
      block = next;
      found += tree[next - 1];
    }
  }
  // Eight bytes at a time, then byte by byte. The clear bits past the input's strata (of its last byte, or
  // the next input's) all come after its own free strata, so the scan stops before them.
  int32_t byte = block * kBytesPerBlock;
  for (;;) {
    uint64_t word;
    std::memcpy(&word, m + byte, sizeof word);
    const int32_t free = 64 - SetBits(word);
    if (found + free >= t + 1) break;
    found += free;
    byte += static_cast<int32_t>(sizeof word);
  }
  while (found + kFreeBitCount[m[byte]] < t + 1) found += kFreeBitCount[m[byte++]];
  return byte * 8 + kNthFreeBit[m[byte]][t - found];
}

void LatinHypercubeStrata::mark(int32_t input, int32_t stratum) {
  bitmap(input)[stratum / 8] |= static_cast<uint8_t>(1u << (stratum % 8));
  int32_t* tree = counts(input);
  for (int32_t b = stratum / kStrataPerBlock; b < blocks_; b |= b + 1) tree[b] -= 1;
  tree[blocks_] -= 1;
}

double LatinHypercubeStrata::pick(double u, int32_t iteration, int32_t input) {
  if (!allocated() || input < 0 || input >= inputs_) return u;
  const int32_t n = strata_;
  const int32_t k = std::clamp(static_cast<int32_t>(u * n), 0, n - 1);
  int32_t chosen = k;
  if (used(input, k)) {
    const int32_t r = iteration % n;
    const int32_t free = freeStrata(input);
    if ((r == 0 && iteration > 0) || free == 0) {
      // A new cycle: every stratum is free again. (An input drawn more often than its iterations account
      // for finds none free and starts its cycle over too.)
      clearInput(input);
    } else {
      // The (t + 1)-th free stratum; more draws than the iteration accounts for take the last free one.
      const int32_t t = std::min(static_cast<int32_t>((n - r) * u), free - 1);
      chosen = nthFreeStratum(input, t);
    }
  }
  mark(input, chosen);
  double moved = u + static_cast<double>(chosen - k) / n;
  // A draw on the lower edge of its stratum moved to stratum 0 would become 0: keep it inside (0, 1).
  if (!(moved > 0.0 && moved < 1.0)) moved = (chosen + 0.5) / n;
  return moved;
}

void LatinHypercubeStrata::pickIteration(double* u, int32_t count, int32_t iteration) {
  // Far enough ahead to cover a miss's latency with the picks between, near enough for the lines to stay.
  constexpr int32_t kAhead = 8;
  const int32_t ahead = allocated() ? std::min(count, inputs_) : 0;
  const uint8_t* const bitmaps = bitmaps_.data();
  const int32_t* const counts = counts_.data();
  const std::size_t bytes = static_cast<std::size_t>(bytes_), countsPerInput = static_cast<std::size_t>(blocks_) + 1;
  const int32_t n = strata_;
  for (int32_t input = -kAhead; input < count; ++input) {
    const int32_t next = input + kAhead;
    if (next < ahead) {
      // The draw's stratum, and the counts that finding a free stratum of its block reads: the nodes of
      // the descent to the block, down to those that share its cache line.
      const int32_t k = std::clamp(static_cast<int32_t>(u[next] * n), 0, n - 1);
      const int32_t block = k / kStrataPerBlock;
      const int32_t* tree = counts + next * countsPerInput;
      __builtin_prefetch(bitmaps + next * bytes + k / 8);
      __builtin_prefetch(tree + block);
      for (int32_t step = topStep_; step >= 16; step /= 2)
        __builtin_prefetch(tree + std::min((block & ~(2 * step - 1)) + step - 1, blocks_));
    }
    if (input >= 0) u[input] = pick(u[input], iteration, input);
  }
}

}  // namespace vxk
