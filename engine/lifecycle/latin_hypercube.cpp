#include "lifecycle/latin_hypercube.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lifecycle/random_generator.h"

namespace vxk {
namespace {

constexpr int32_t kBytesPerBlock = 32;
// Picks made ahead: at most this many iterations, in at most this many bytes of values and strata (a run
// of many inputs makes fewer iterations ahead), the first batch of a simulation or after a batch was cut
// short this long.
constexpr int32_t kMostAhead = 512;
constexpr std::size_t kAheadBytes = std::size_t{1} << 20;
constexpr int32_t kFirstSpan = 8;
// A batch this long reads most of each input's tables: they are read ahead whole, in order, first.
constexpr int32_t kSweepFrom = 64;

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

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// Set bits of each byte of a word, in a few instructions where the processor has no instruction of its own
// for it (the build's baseline has none, and the library's routine costs a call per word).
uint64_t SetBitsPerByte(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

int32_t SetBits(uint64_t x) { return static_cast<int32_t>((SetBitsPerByte(x) * kEveryByte) >> 56); }

// The place of the (rank + 1)-th clear bit of a word that has more clear bits than rank, without a branch:
// the clear bits up to each byte, the bytes whose count does not pass rank, then one byte's table entry.
int32_t NthClearBit(uint64_t word, int32_t rank) {
  const uint64_t upTo = SetBitsPerByte(~word) * kEveryByte;  // byte i: clear bits of bytes 0 .. i (at most 64)
  const uint64_t notPassed = ((static_cast<uint64_t>(rank) * kEveryByte | 0x8080808080808080u) - upTo) &
                             0x8080808080808080u;
  const int32_t byte = static_cast<int32_t>(((notPassed >> 7) * kEveryByte) >> 56);
  const int32_t before = static_cast<int32_t>((upTo << 8 >> (8 * byte)) & 0xFF);
  return 8 * byte + kNthFreeBit[(word >> (8 * byte)) & 0xFF][rank - before];
}

// The sum of the first `count` nodes' ranges of a Fenwick tree: independent reads of a few nodes.
int32_t TreeSum(const int32_t* tree, int32_t count) {
  int32_t sum = 0;
  for (int32_t node = count - 1; node >= 0; node = (node & (node + 1)) - 1) sum += tree[node];
  return sum;
}

int32_t DrawnStratum(double u, int32_t n) { return std::clamp(static_cast<int32_t>(u * n), 0, n - 1); }

// `u` moved from its own stratum into `chosen`, keeping its offset inside the stratum.
double Moved(double u, int32_t chosen, int32_t n) {
  const int32_t k = DrawnStratum(u, n);
  if (chosen == k) return u;
  const double moved = u + static_cast<double>(chosen - k) / n;
  // A draw on the lower edge of its stratum moved to stratum 0 would become 0: keep it inside (0, 1).
  return moved > 0.0 && moved < 1.0 ? moved : (chosen + 0.5) / n;
}

// The distance between two inputs' picks made ahead: a cache line more than the room, so that an
// iteration's values of many inputs (written and read together) do not all fall into the same cache set.
std::size_t AheadPitch(int32_t capacity) { return static_cast<std::size_t>(capacity) + 16; }

// The sum of the first `count` (0 to 16) of a group's sixteen block counts: all sixteen read, those from
// `count` on masked off (a loop of `count` steps would mispredict its end).
int32_t SumOfFirst(const uint16_t* blocks, int32_t count) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(count));
  const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)),
                                    _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), limit));
  const __m128i high = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 8)),
                                     _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), limit));
  // Counts are at most 256: pairs summed as 16-bit products with 1, then the four 32-bit sums.
  __m128i sum = _mm_madd_epi16(_mm_add_epi16(low, high), _mm_set1_epi16(1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
#else
  int32_t sum = 0;
  for (int32_t b = 0; b < 16; ++b) sum += b < count ? blocks[b] : 0;
  return sum;
#endif
}

}  // namespace

bool LatinHypercubeStrata::allocate(int32_t inputs, int32_t strata) {
  strata_ = std::max(strata, 1);
  inputs_ = std::max(inputs, 0);
  bytes_ = static_cast<int32_t>((static_cast<int64_t>(strata_) + 7) / 8);
  blocks_ = (bytes_ + kBytesPerBlock - 1) / kBytesPerBlock;
  groups_ = (blocks_ + kBlocksPerGroup - 1) / kBlocksPerGroup;
  try {
    // The search for a free stratum reads eight bytes at a time: the last input's may run past its bitmap.
    bitmaps_.assign(static_cast<std::size_t>(inputs_) * bytes_ + sizeof(uint64_t), 0);
    counts_.assign(static_cast<std::size_t>(inputs_) * (groups_ + 1), 0);
    blockFree_.assign(static_cast<std::size_t>(inputs_) * groups_ * kBlocksPerGroup, 0);
    const std::size_t perIteration =
        static_cast<std::size_t>(std::max(inputs_, 1)) * (sizeof(double) + sizeof(int32_t));
    aheadCapacity_ = static_cast<int32_t>(std::clamp<std::size_t>(kAheadBytes / perIteration, 1, kMostAhead));
    aheadValues_.assign(static_cast<std::size_t>(inputs_) * AheadPitch(aheadCapacity_), 0.0);
    aheadChosen_.assign(static_cast<std::size_t>(inputs_) * AheadPitch(aheadCapacity_), 0);
    aheadStates_.assign(static_cast<std::size_t>(aheadCapacity_) + 1, RandomState{});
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
  aheadLength_ = aheadTaken_ = 0;
  aheadSpan_ = kFirstSpan;
}

void LatinHypercubeStrata::clearInput(int32_t input) {
  std::memset(bitmap(input), 0, bytes_);
  int32_t* tree = counts(input);
  uint16_t* perBlock = blockFree(input);
  for (int32_t b = 0; b < blocks_; ++b)
    perBlock[b] = static_cast<uint16_t>(std::min(kStrataPerBlock, strata_ - b * kStrataPerBlock));
  for (int32_t g = 0; g < groups_; ++g)
    tree[g] = std::min(kBlocksPerGroup * kStrataPerBlock, strata_ - g * kBlocksPerGroup * kStrataPerBlock);
  // Each node adds itself to its parent: the tree built in one pass.
  for (int32_t g = 0; g < groups_; ++g) {
    const int32_t parent = g | (g + 1);
    if (parent < groups_) tree[parent] += tree[g];
  }
  tree[groups_] = strata_;
}

bool LatinHypercubeStrata::used(int32_t input, int32_t stratum) const {
  const uint8_t* m = bitmaps_.data() + static_cast<std::size_t>(input) * bytes_;
  return (m[stratum / 8] >> (stratum % 8)) & 1;
}

int32_t LatinHypercubeStrata::nthFreeStratum(int32_t input, int32_t t, int32_t near) {
  const uint16_t* perBlock = blockFree(input);
  int32_t block = near;
  // The free strata before the block: the groups' before its group, then its group's blocks before it.
  const int32_t first = block / kBlocksPerGroup * kBlocksPerGroup;
  int32_t before = TreeSum(counts(input), block / kBlocksPerGroup) + SumOfFirst(perBlock + first, block - first);
  while (t < before) before -= perBlock[--block];
  while (t >= before + perBlock[block]) before += perBlock[block++];
  // Eight bytes at a time inside the block. The clear bits past the input's strata (of its last byte, or
  // the next input's) all come after its own free strata, so the search stops before them.
  const uint8_t* m = bitmap(input);
  int32_t rank = t - before;
  for (int32_t byte = block * kBytesPerBlock;; byte += static_cast<int32_t>(sizeof(uint64_t))) {
    uint64_t word;
    std::memcpy(&word, m + byte, sizeof word);
    const int32_t free = 64 - SetBits(word);
    if (rank < free) return byte * 8 + NthClearBit(word, rank);
    rank -= free;
  }
}

void LatinHypercubeStrata::mark(int32_t input, int32_t stratum) {
  bitmap(input)[stratum / 8] |= static_cast<uint8_t>(1u << (stratum % 8));
  const int32_t block = stratum / kStrataPerBlock;
  blockFree(input)[block] -= 1;
  int32_t* tree = counts(input);
  for (int32_t g = block / kBlocksPerGroup; g < groups_; g |= g + 1) tree[g] -= 1;
  tree[groups_] -= 1;
}

void LatinHypercubeStrata::unmark(int32_t input, int32_t stratum) {
  bitmap(input)[stratum / 8] &= static_cast<uint8_t>(~(1u << (stratum % 8)));
  const int32_t block = stratum / kStrataPerBlock;
  blockFree(input)[block] += 1;
  int32_t* tree = counts(input);
  for (int32_t g = block / kBlocksPerGroup; g < groups_; g |= g + 1) tree[g] += 1;
  tree[groups_] += 1;
}

int32_t LatinHypercubeStrata::choose(double u, int32_t place, bool cycleEnded, int32_t input, bool mayStartCycle) {
  const int32_t n = strata_;
  const int32_t k = DrawnStratum(u, n);
  int32_t chosen = k;
  if (used(input, k)) {
    const int32_t free = freeStrata(input);
    // A new cycle: every stratum is free again. (An input drawn more often than its iterations account
    // for finds none free and starts its cycle over too.)
    if (cycleEnded || free == 0) {
      if (!mayStartCycle) return -1;
      clearInput(input);
    } else {
      // The (t + 1)-th free stratum; more draws than the iteration accounts for take the last free one.
      const int32_t t = std::min(static_cast<int32_t>((n - place) * u), free - 1);
      chosen = nthFreeStratum(input, t, k / kStrataPerBlock);
    }
  }
  mark(input, chosen);
  return chosen;
}

double LatinHypercubeStrata::pick(double u, int32_t iteration, int32_t input) {
  if (!allocated() || input < 0 || input >= inputs_) return u;
  giveBackAhead();
  const int32_t place = iteration % strata_;
  return Moved(u, choose(u, place, place == 0 && iteration > 0, input, true), strata_);
}

void LatinHypercubeStrata::drawIteration(RandomState& random, int32_t iteration, int32_t lastIteration, double* u,
                                         int32_t count) {
  if (!allocated() || count != inputs_) {
    // Inputs the tables do not know keep their draws.
    for (int32_t input = 0; input < count; ++input) u[input] = NextOpenRandom(random);
    for (int32_t input = 0; input < count; ++input) u[input] = pick(u[input], iteration, input);
    return;
  }
  const bool ahead = aheadTaken_ < aheadLength_ && iteration == aheadFirst_ + aheadTaken_ &&
                     std::memcmp(&random, &aheadStates_[aheadTaken_], sizeof random) == 0;
  if (!ahead) {
    if (aheadTaken_ < aheadLength_) {
      giveBackAhead();
      aheadSpan_ = kFirstSpan;
    }
    makeAhead(random, iteration, std::clamp(lastIteration - iteration + 1, 1, aheadSpan_));
    aheadSpan_ = std::min(2 * aheadSpan_, aheadCapacity_);
  }
  const int32_t taken = aheadTaken_++;
  const std::size_t pitch = AheadPitch(aheadCapacity_);
  for (int32_t input = 0; input < count; ++input) u[input] = aheadValues_[input * pitch + taken];
  random = aheadStates_[taken + 1];
}

void LatinHypercubeStrata::makeAhead(const RandomState& random, int32_t iteration, int32_t length) {
  // Per input its values and strata, iteration after iteration: the picks of one input read and write in
  // order.
  const std::size_t pitch = AheadPitch(aheadCapacity_);
  length = std::min(length, aheadCapacity_);
  // The draws in the generator's order: iteration by iteration, each in input order.
  RandomState drawing = random;
  aheadStates_[0] = random;
  for (int32_t i = 0; i < length; ++i) {
    for (int32_t input = 0; input < inputs_; ++input) aheadValues_[input * pitch + i] = NextOpenRandom(drawing);
    aheadStates_[i + 1] = drawing;
  }
  aheadFirst_ = iteration;
  aheadLength_ = length;
  aheadTaken_ = 0;
  // The picks input by input. A later iteration that would start a cycle ends the batch for every input: it
  // is picked as the first of the next one.
  for (int32_t input = 0; input < inputs_; ++input) {
    if (aheadLength_ >= kSweepFrom) sweepTables(input);
    double* values = aheadValues_.data() + input * pitch;
    int32_t* chosen = aheadChosen_.data() + input * pitch;
    // The iterations' places in their cycles counted on, not divided out for every pick.
    for (int32_t i = 0, place = iteration % strata_; i < aheadLength_;
         ++i, place = place + 1 < strata_ ? place + 1 : 0) {
      const int32_t stratum = choose(values[i], place, place == 0 && iteration + i > 0, input, i == 0);
      if (stratum < 0) {
        for (int32_t before = 0; before < input; ++before)
          for (int32_t j = i; j < aheadLength_; ++j) unmark(before, aheadChosen_[before * pitch + j]);
        aheadLength_ = i;
        break;
      }
      chosen[i] = stratum;
      values[i] = Moved(values[i], stratum, strata_);
    }
  }
}

void LatinHypercubeStrata::sweepTables(int32_t input) {
  // A load of every line, in order (the processor's own prefetching follows a stream; prefetch hints for
  // a few hundred lines at once are dropped).
  constexpr int32_t kLine = 64;
  uint32_t sum = 0;
  const uint8_t* bytes = bitmap(input);
  for (int32_t at = 0; at < bytes_; at += kLine) sum += bytes[at];
  const auto* perBlock = reinterpret_cast<const uint8_t*>(blockFree(input));
  const int32_t perBlockBytes = groups_ * kBlocksPerGroup * static_cast<int32_t>(sizeof(uint16_t));
  for (int32_t at = 0; at < perBlockBytes; at += kLine) sum += perBlock[at];
  asm volatile("" : : "r"(sum));  // the loads are wanted for their effect on the cache only
}

void LatinHypercubeStrata::giveBackAhead() {
  // Every single pick comes here first: with nothing ahead, it costs no walk over the inputs.
  if (aheadTaken_ == aheadLength_) return;
  const std::size_t pitch = AheadPitch(aheadCapacity_);
  for (int32_t input = 0; input < inputs_; ++input)
    for (int32_t i = aheadTaken_; i < aheadLength_; ++i) unmark(input, aheadChosen_[input * pitch + i]);
  aheadLength_ = aheadTaken_ = 0;
}

}  // namespace vxk
