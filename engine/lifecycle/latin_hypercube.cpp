#include "lifecycle/latin_hypercube.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lifecycle/random_generator.h"
#include "lifecycle/stored_uniform.h"

namespace vxk {

namespace {

using Instructions = LatinHypercubeStrata::Instructions;

constexpr int32_t kStrataPerWord = 64;
constexpr int32_t kWordsPerBlock = 8;
constexpr int32_t kStrataPerBlock = kStrataPerWord * kWordsPerBlock;
// Sixteen blocks make a group and sixteen groups a supergroup: a group's or a supergroup's counts are one
// vector read, and kept in 16 bits (a group has at most 8,192 free strata).
constexpr int32_t kBlocksPerGroup = 16;
constexpr int32_t kGroupsPerSupergroup = 16;
constexpr int32_t kStrataPerGroup = kStrataPerBlock * kBlocksPerGroup;
constexpr int32_t kStrataPerSupergroup = kStrataPerGroup * kGroupsPerSupergroup;
// Picks made ahead: at most this many iterations, in at most this many bytes of values and strata for the
// two batches (a run of many inputs makes fewer iterations ahead), the first batch of a simulation or after
// a batch was cut short this long. Many strata make longer batches (up to kLongestAhead iterations, the two
// in up to half the tables' bytes): each input's tables are read whole once a batch, and a batch should
// read at most kSweptPerPick bytes of them a pick (at a million strata the tables of 512 picks are 145 KB,
// 283 bytes a pick, more than the picks themselves cost).
constexpr int32_t kMostAhead = 512;
constexpr int32_t kLongestAhead = 8192;
constexpr std::size_t kAheadBytes = std::size_t{1} << 20;
constexpr std::size_t kSweptPerPick = 32;
constexpr int32_t kFirstSpan = 8;
// A batch of fewer picks than this is picked by the run itself: starting a thread would cost more.
constexpr int64_t kPicksWorthAThread = 4096;
// A batch this long reads most of each input's tables: they are read ahead whole, in order, first.
constexpr int32_t kSweepFrom = 64;
// Inputs picked side by side (three were no faster, four slower: their tables spilled out of the registers).
constexpr int32_t kSideBySide = 2;
constexpr std::size_t kLine = 64;

// The place of the (k + 1)-th set bit of every byte value, for k below its set bits.
constexpr std::array<std::array<uint8_t, 8>, 256> kNthSetBit = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit)
      if ((value >> bit) & 1) table[value][k++] = static_cast<uint8_t>(bit);
  }
  return table;
}();

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// Set bits of each byte of a word, in a few instructions without a count instruction.
uint64_t SetBitsPerByte(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

#if defined(__x86_64__)
// The place of the (rank + 1)-th set bit: the bit `rank` deposited into the word's set bits.
__attribute__((target("bmi2"))) inline int32_t DepositedNthSetBit(uint64_t word, int32_t rank) {
  return __builtin_ctzll(_pdep_u64(uint64_t{1} << rank, word));
}
#endif

// The place of the (rank + 1)-th set bit of a word that has more set bits than rank. Without the deposit
// instruction, and without a branch: the set bits up to each byte, the bytes whose count does not pass
// rank, then one byte's table entry.
template <Instructions kUse>
[[gnu::always_inline]] inline int32_t NthSetBit(uint64_t word, int32_t rank) {
#if defined(__x86_64__)
  if constexpr (kUse == Instructions::Deposit) return DepositedNthSetBit(word, rank);
#endif
  const uint64_t upTo = SetBitsPerByte(word) * kEveryByte;  // byte i: set bits of bytes 0 .. i (at most 64)
  const uint64_t notPassed =
      ((static_cast<uint64_t>(rank) * kEveryByte | 0x8080808080808080u) - upTo) & 0x8080808080808080u;
  const int32_t byte = static_cast<int32_t>(((notPassed >> 7) * kEveryByte) >> 56);
  const int32_t before = static_cast<int32_t>((upTo << 8 >> (8 * byte)) & 0xFF);
  return 8 * byte + kNthSetBit[(word >> (8 * byte)) & 0xFF][rank - before];
}

// Supergroups' counts read at once, in a vector or two: as many as there are in 2,097,152 strata.
constexpr std::size_t kSupergroupLanes = 16;

// Masks of the first `count` (0 to 16) of sixteen 16-bit lanes: the sixteen lanes from kFirstLanes + 16 - count.
alignas(64) constexpr uint16_t kFirstLanes[32] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                  0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The sum of the first `count` (0 to 16) of sixteen counts of blocks or groups: all sixteen read, those
// from `count` on masked off (a loop of `count` steps would mispredict its end).
[[gnu::always_inline]] inline int32_t SumOfFirst(const uint16_t* blocks, int32_t count) {
#if defined(__SSE2__)
  const uint16_t* mask = kFirstLanes + 16 - count;
  const __m128i low = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
  const __m128i high = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 8)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 8)));
  // Counts are at most 8,192: pairs summed as 16-bit products with 1, then the four 32-bit sums.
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

#if defined(__x86_64__)
// The same with the sixteen counts in one 256-bit register.
__attribute__((target("avx2"))) inline int32_t WideSumOfFirst(const uint16_t* blocks,
                                                                                     int32_t count) {
  const __m256i counts = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirstLanes + 16 - count)));
  const __m256i pairs = _mm256_madd_epi16(counts, _mm256_set1_epi16(1));
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}
#endif

// The free strata of the supergroups before `count` (their counts padded with empty ones to a whole number of
// sixteen): sixteen at a time, the last sixteen's from `count` on masked off.
alignas(64) constexpr int32_t kFirstWideLanes[2 * kSupergroupLanes] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                                       -1, -1, -1, -1, -1, -1, -1, -1};
[[gnu::always_inline]] inline int32_t SupergroupsBefore(const int32_t* counts, int32_t count) {
  const int32_t* mask = kFirstWideLanes + kSupergroupLanes - count;
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();
  for (std::size_t lane = 0; lane < kSupergroupLanes; lane += 4)
    sums = _mm_add_epi32(sums, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + lane)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + lane))));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sums);
#else
  int32_t sum = 0;
  for (std::size_t lane = 0; lane < kSupergroupLanes; ++lane) sum += counts[lane] & mask[lane];
  return sum;
#endif
}

#if defined(__x86_64__)
// The same in two 256-bit registers.
__attribute__((target("avx2"))) inline int32_t WideSupergroupsBefore(const int32_t* counts, int32_t count) {
  const int32_t* mask = kFirstWideLanes + kSupergroupLanes - count;
  const auto* lanes = reinterpret_cast<const __m256i*>(counts);
  const auto* masks = reinterpret_cast<const __m256i*>(mask);
  const __m256i sums = _mm256_add_epi32(_mm256_and_si256(_mm256_loadu_si256(lanes), _mm256_loadu_si256(masks)),
                                        _mm256_and_si256(_mm256_loadu_si256(lanes + 1), _mm256_loadu_si256(masks + 1)));
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}
#endif

// Past 2,097,152 strata, the whole sixteens before the last one's are added first.
template <Instructions kUse>
[[gnu::always_inline]] inline int32_t SupergroupsBeforeWith(const int32_t* counts, int32_t count) {
  int32_t sum = 0;
  for (; count > static_cast<int32_t>(kSupergroupLanes); count -= kSupergroupLanes, counts += kSupergroupLanes)
    for (std::size_t lane = 0; lane < kSupergroupLanes; ++lane) sum += counts[lane];
#if defined(__x86_64__)
  if constexpr (kUse == Instructions::Deposit) return sum + WideSupergroupsBefore(counts, count);
#endif
  return sum + SupergroupsBefore(counts, count);
}

template <Instructions kUse>
[[gnu::always_inline]] inline int32_t SumOfFirstWith(const uint16_t* blocks, int32_t count) {
#if defined(__x86_64__)
  if constexpr (kUse == Instructions::Deposit) return WideSumOfFirst(blocks, count);
#endif
  return SumOfFirst(blocks, count);
}

#if defined(__SSE2__)
// Running sums of eight 16-bit counts (lane i: counts 0 .. i).
[[gnu::always_inline]] inline __m128i RunningSums(__m128i counts) {
  counts = _mm_add_epi16(counts, _mm_slli_si128(counts, 2));
  counts = _mm_add_epi16(counts, _mm_slli_si128(counts, 4));
  return _mm_add_epi16(counts, _mm_slli_si128(counts, 8));
}
#endif

// Of eight counts of up to 64 whose sum passes `rank`: the first whose running sum passes it, and in
// `before` the sum of the counts before that one. The running sums are compared all at once: a walk would
// end at a place the processor cannot predict.
[[gnu::always_inline]] inline int32_t PassingOfEight(const uint8_t* counts, int32_t rank, int32_t& before) {
#if defined(__SSE2__)
  const __m128i sums = RunningSums(
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(counts)), _mm_setzero_si128()));
  const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(rank));
  const auto passed = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(sums, limit), _mm_setzero_si128())));
  const int32_t at = __builtin_ctz(passed);
  alignas(16) uint16_t stored[9];
  stored[0] = 0;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + 1), sums);
  before = stored[at];
  return at;
#else
  int32_t at = 0;
  for (before = 0; rank >= before + counts[at]; ++at) before += counts[at];
  return at;
#endif
}

int32_t DrawnStratum(double u, int32_t n) { return std::clamp(static_cast<int32_t>(u * n), 0, n - 1); }

// `u`, drawn in stratum `k`, moved into `chosen`, keeping its offset inside the stratum.
double Moved(double u, int32_t k, int32_t chosen, int32_t n) {
  if (chosen == k) return u;
  const double moved = u + static_cast<double>(chosen - k) / n;
  // A draw on the lower edge of its stratum moved to stratum 0 would become 0: keep it inside (0, 1).
  return moved > 0.0 && moved < 1.0 ? moved : (chosen + 0.5) / n;
}

// Whether `u` as the run keeps it, a float, lies strictly inside stratum `stratum` of `n`. A float's steps (6e-8
// below 1) are coarse beside a long run's strata (5e-5 wide at 20,000), so the float nearest a draw beside an
// edge may lie on or across it: an input whose values change at that edge (a whole number drawn evenly, whose
// quantile takes an edge to the value below) would take the next stratum's value, and its values would no
// longer come once per stratum.
[[gnu::always_inline]] inline bool KeptInside(float kept, int32_t stratum, int32_t n) {
  const double at = static_cast<double>(kept) * n;  // exact below 2^29 strata
  return at > stratum && at < stratum + 1.0;
}

// For a draw whose float is not inside its stratum: the float one step inside (`u` itself when a stratum
// narrower than a float's step holds none).
[[gnu::noinline, gnu::cold]] double StepInside(double u, int32_t stratum, int32_t n) {
  const float kept = StoredUniform(u);
  const float next = std::nextafter(kept, static_cast<double>(kept) * n <= stratum ? 1.0f : 0.0f);
  return KeptInside(next, stratum, n) ? next : u;
}

// The distance between two inputs' strata picked ahead: a cache line more than the room, so that an
// iteration's strata of many inputs do not all fall into the same cache set.
std::size_t AheadPitch(int32_t capacity) { return static_cast<std::size_t>(capacity) + 16; }

// Where an input's tables lie in its block of memory. Up to a supergroup of strata (131,072: nearly every
// run) the places are those of a whole supergroup, known when compiled, so that a pick reaches each of its
// input's tables from one pointer.
constexpr std::size_t RoundedUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

constexpr StrataLayout LayoutOf(int32_t blocks, int32_t groups, int32_t supergroups) {
  StrataLayout layout{};
  layout.supergroupFree = sizeof(int32_t);  // after the input's free strata
  layout.groupFree = RoundedUp(
      layout.supergroupFree + sizeof(int32_t) * RoundedUp(static_cast<std::size_t>(supergroups), kSupergroupLanes), 16);
  layout.blockFree = layout.groupFree + sizeof(uint16_t) * static_cast<std::size_t>(supergroups) * kGroupsPerSupergroup;
  layout.wordFree = layout.blockFree + sizeof(uint16_t) * static_cast<std::size_t>(groups) * kBlocksPerGroup;
  layout.words = RoundedUp(layout.wordFree + static_cast<std::size_t>(blocks) * kWordsPerBlock, kLine);
  layout.lastSupergroup = supergroups - 1;
  return layout;
}

constexpr StrataLayout kOneSupergroup = LayoutOf(kGroupsPerSupergroup * kBlocksPerGroup, kGroupsPerSupergroup, 1);

// One input's tables: `kOne` when the strata make at most one supergroup.
template <bool kOne>
struct Tables {
  const StrataShape& shape;
  std::byte* base;

  const StrataLayout& layout() const {
    if constexpr (kOne) return kOneSupergroup;
    return shape.layout;
  }
  template <class T>
  T* at(std::size_t offset) const {
    return reinterpret_cast<T*>(base + offset);
  }
  int32_t& free() const { return *at<int32_t>(0); }
  int32_t* supergroupFree() const { return at<int32_t>(layout().supergroupFree); }
  uint16_t* groupFree() const { return at<uint16_t>(layout().groupFree); }
  uint16_t* blockFree() const { return at<uint16_t>(layout().blockFree); }
  uint8_t* wordFree() const { return at<uint8_t>(layout().wordFree); }
  uint64_t* words() const { return at<uint64_t>(layout().words); }
};

template <bool kOne>
void Clear(const Tables<kOne>& t) {
  const StrataShape& s = t.shape;
  const int32_t lastSupergroup = t.layout().lastSupergroup;
  for (int32_t w = 0; w < s.blocks * kWordsPerBlock; ++w) {
    const int32_t strata = std::clamp(s.strata - w * kStrataPerWord, 0, kStrataPerWord);
    t.words()[w] = strata == kStrataPerWord ? ~uint64_t{0} : (uint64_t{1} << strata) - 1;
    t.wordFree()[w] = static_cast<uint8_t>(strata);
  }
  for (int32_t b = 0; b < s.groups * kBlocksPerGroup; ++b)
    t.blockFree()[b] = static_cast<uint16_t>(std::clamp(s.strata - b * kStrataPerBlock, 0, kStrataPerBlock));
  for (int32_t g = 0; g < (lastSupergroup + 1) * kGroupsPerSupergroup; ++g)
    t.groupFree()[g] = static_cast<uint16_t>(std::clamp(s.strata - g * kStrataPerGroup, 0, kStrataPerGroup));
  for (int32_t g = 0; g < static_cast<int32_t>(RoundedUp(lastSupergroup + 1, kSupergroupLanes)); ++g)
    t.supergroupFree()[g] = std::clamp(s.strata - g * kStrataPerSupergroup, 0, kStrataPerSupergroup);
  t.free() = s.strata;
}

// Marks a free stratum used (`by` 1) or a used one free again (`by` -1).
// (Strata are not negative: their quotients and remainders taken unsigned are shifts and masks.)
template <bool kOne>
[[gnu::always_inline]] inline void Mark(const Tables<kOne>& t, uint32_t stratum, int32_t by) {
  t.words()[stratum / kStrataPerWord] ^= uint64_t{1} << (stratum % kStrataPerWord);
  t.wordFree()[stratum / kStrataPerWord] = static_cast<uint8_t>(t.wordFree()[stratum / kStrataPerWord] - by);
  const uint32_t block = stratum / kStrataPerBlock;
  t.blockFree()[block] = static_cast<uint16_t>(t.blockFree()[block] - by);
  const uint32_t group = block / kBlocksPerGroup;
  t.groupFree()[group] = static_cast<uint16_t>(t.groupFree()[group] - by);
  if constexpr (!kOne) t.supergroupFree()[group / kGroupsPerSupergroup] -= by;
  t.free() -= by;
}

// The (rank + 1)-th free stratum from stratum 0, looked for from block `block` on.
template <Instructions kUse, bool kOne>
[[gnu::always_inline]] inline int32_t NthFreeStratum(const Tables<kOne>& t, int32_t rank, int32_t block) {
  // The free strata before the block: its group's blocks before it, its supergroup's groups before its group
  // and the supergroups before its supergroup (none below 131,072 strata), a vector read each.
  const uint16_t* blockFree = t.blockFree();
  const int32_t group = block / kBlocksPerGroup;
  const int32_t supergroup = group / kGroupsPerSupergroup;
  int32_t before = SumOfFirstWith<kUse>(blockFree + group * kBlocksPerGroup, block % kBlocksPerGroup);
  // (The first group of a supergroup, the only one below 8,192 strata, has no groups before it.)
  if (group % kGroupsPerSupergroup > 0)
    before += SumOfFirstWith<kUse>(t.groupFree() + supergroup * kGroupsPerSupergroup, group % kGroupsPerSupergroup);
  if constexpr (!kOne) before += SupergroupsBeforeWith<kUse>(t.supergroupFree(), supergroup);
  // The stratum lies in the draw's block or a neighbour: a step or two the processor mostly foresees.
  while (rank < before) before -= blockFree[--block];
  while (rank >= before + blockFree[block]) before += blockFree[block++];
  rank -= before;
  const int32_t word = block * kWordsPerBlock + PassingOfEight(t.wordFree() + block * kWordsPerBlock, rank, before);
  return word * kStrataPerWord + NthSetBit<kUse>(t.words()[word], rank - before);
}

// One pick (see LatinHypercubeStrata::pickSpans): a draw whose stratum is used moves to the (t + 1)-th free
// stratum of its cycle, t its share of the strata the cycle has left; where its cycle ended (or an input
// drawn more often than its iterations account for finds none free) every stratum is free again, but only
// for the first pick of a span: for a later one nothing is picked (false).
template <Instructions kUse, bool kOne>
[[gnu::always_inline]] inline bool PickOne(const Tables<kOne>& t, int32_t n, double& value, int32_t& chosen,
                                           int32_t place, bool cycleEnded, bool first) {
  const double u = value;
  const int32_t k = DrawnStratum(u, n);
  int32_t stratum = k;
  if (!((t.words()[static_cast<uint32_t>(k) / kStrataPerWord] >> (k & (kStrataPerWord - 1))) & 1)) {
    const int32_t free = t.free();
    if (cycleEnded || free == 0) {
      if (!first) return false;
      Clear(t);
    } else {
      // More draws than the iteration accounts for take the last free stratum.
      stratum = NthFreeStratum<kUse>(t, std::min(static_cast<int32_t>((n - place) * u), free - 1),
                                     static_cast<int32_t>(static_cast<uint32_t>(k) / kStrataPerBlock));
      value = Moved(u, k, stratum, n);
    }
  }
  if (!KeptInside(StoredUniform(value), stratum, n)) [[unlikely]]
    value = StepInside(value, stratum, n);
  Mark(t, stratum, 1);
  chosen = stratum;
  return true;
}

// The picks of `kInputs` inputs, an iteration's side by side: the inputs' picks do not depend on each other,
// so the processor goes on with one input's while another's waits for the counts its previous pick changed.
template <Instructions kUse, bool kOne, int kInputs>
[[gnu::always_inline]] inline int32_t PickSpans(const StrataShape& shape, const std::array<std::byte*, kInputs> bases,
                                                double* const* values, std::size_t step, int32_t* const* chosen,
                                                int32_t length, int32_t place, bool cycleEnded,
                                                bool firstMayStartCycle) {
  // Copies the compiler can keep in registers: the picks' stores might otherwise change them.
  const int32_t n = shape.strata;
  std::array<double*, kInputs> value;
  std::array<int32_t*, kInputs> stratum;
  for (int side = 0; side < kInputs; ++side) value[side] = values[side], stratum[side] = chosen[side];
  for (int32_t i = 0; i < length; ++i) {
#pragma GCC unroll 2
    for (int side = 0; side < kInputs; ++side) {
      if (!PickOne<kUse>(Tables<kOne>{shape, bases[side]}, n, value[side][i * step], stratum[side][i], place,
                         cycleEnded, i == 0 && firstMayStartCycle)) {
        for (int before = 0; before < side; ++before) Mark(Tables<kOne>{shape, bases[before]}, stratum[before][i], -1);
        return i;
      }
    }
    // The places in the cycle counted on, not divided out for every pick.
    place = place + 1 < n ? place + 1 : 0;
    cycleEnded = place == 0;
  }
  return length;
}

template <bool kOne, int kInputs>
int32_t PickSpansBaseline(const StrataShape& shape, const std::array<std::byte*, kInputs>& bases, double* const* values,
                          std::size_t step, int32_t* const* chosen, int32_t length, int32_t place, bool cycleEnded,
                          bool firstMayStartCycle) {
  return PickSpans<Instructions::Baseline, kOne, kInputs>(shape, bases, values, step, chosen, length, place, cycleEnded,
                                                          firstMayStartCycle);
}

#if defined(__x86_64__)
template <bool kOne, int kInputs>
__attribute__((target("bmi,bmi2,avx2"))) int32_t PickSpansDeposit(const StrataShape& shape,
                                                                  const std::array<std::byte*, kInputs>& bases,
                                                                  double* const* values, std::size_t step,
                                                                  int32_t* const* chosen, int32_t length, int32_t place,
                                                                  bool cycleEnded, bool firstMayStartCycle) {
  return PickSpans<Instructions::Deposit, kOne, kInputs>(shape, bases, values, step, chosen, length, place, cycleEnded,
                                                         firstMayStartCycle);
}
#endif

template <bool kOne, int kInputs>
int32_t PickSpansWith(Instructions instructions, const StrataShape& shape, const std::array<std::byte*, kInputs>& bases,
                      double* const* values, std::size_t step, int32_t* const* chosen, int32_t length, int32_t place,
                      bool cycleEnded, bool firstMayStartCycle) {
#if defined(__x86_64__)
  if (instructions == Instructions::Deposit)
    return PickSpansDeposit<kOne, kInputs>(shape, bases, values, step, chosen, length, place, cycleEnded,
                                           firstMayStartCycle);
#endif
  (void)instructions;
  return PickSpansBaseline<kOne, kInputs>(shape, bases, values, step, chosen, length, place, cycleEnded,
                                          firstMayStartCycle);
}

// The most of `most` that this processor does well.
Instructions Usable(Instructions most) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The deposit instruction is microcoded, and slower than the table, on AMD's first two Zen generations.
  if (most == Instructions::Deposit && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("avx2") && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2"))
    return Instructions::Deposit;
  return Instructions::Baseline;
#else
  (void)most;
  return Instructions::Baseline;
#endif
}

}  // namespace

void LatinHypercubeStrata::FreeTables::operator()(std::byte* tables) const {
  ::operator delete[](tables, std::align_val_t{kLine});
}

LatinHypercubeStrata::LatinHypercubeStrata() = default;

LatinHypercubeStrata::~LatinHypercubeStrata() { awaitNext(); }

void LatinHypercubeStrata::release() {
  awaitNext();
  helper_.reset();
  tables_.reset();
  current_ = Batch{};
  next_ = Batch{};
  strata_ = inputs_ = bytes_ = aheadCapacity_ = 0;
}

bool LatinHypercubeStrata::allocate(int32_t inputs, int32_t strata, Instructions most) {
  release();
  strata_ = std::max(strata, 1);
  inputs_ = std::max(inputs, 0);
  bytes_ = static_cast<int32_t>((static_cast<int64_t>(strata_) + 7) / 8);
  const auto blocks = static_cast<int32_t>((static_cast<int64_t>(strata_) + kStrataPerBlock - 1) / kStrataPerBlock);
  const int32_t groups = (blocks + kBlocksPerGroup - 1) / kBlocksPerGroup;
  const int32_t supergroups = (groups + kGroupsPerSupergroup - 1) / kGroupsPerSupergroup;
  shape_ = {strata_, blocks, groups, supergroups == 1 ? kOneSupergroup : LayoutOf(blocks, groups, supergroups)};
  stride_ = shape_.layout.words + sizeof(uint64_t) * kWordsPerBlock * static_cast<std::size_t>(blocks);
  instructions_ = Usable(most);
  try {
    if (inputs_ > 0)
      tables_.reset(static_cast<std::byte*>(::operator new[](stride_ * static_cast<std::size_t>(inputs_),
                                                             std::align_val_t{kLine})));
    const std::size_t perIteration =
        static_cast<std::size_t>(std::max(inputs_, 1)) * (sizeof(double) + sizeof(int32_t));
    const std::size_t longest = std::clamp<std::size_t>(stride_ / kSweptPerPick, kMostAhead, kLongestAhead);
    const std::size_t bytes = std::max(kAheadBytes, stride_ * static_cast<std::size_t>(inputs_) / 2) / 2;
    aheadCapacity_ = static_cast<int32_t>(std::clamp<std::size_t>(bytes / perIteration, 1, longest));
    for (Batch* batch : {&current_, &next_}) {
      batch->values.assign(static_cast<std::size_t>(inputs_) * aheadCapacity_, 0.0);
      batch->chosen.assign(static_cast<std::size_t>(inputs_) * AheadPitch(aheadCapacity_), 0);
      batch->states.assign(static_cast<std::size_t>(aheadCapacity_) + 1, RandomState{});
    }
  } catch (const std::bad_alloc&) {
    release();
    return false;
  } catch (const std::length_error&) {
    release();
    return false;
  }
  reset();
  return true;
}

std::byte* LatinHypercubeStrata::tables(int32_t input) const {
  return tables_.get() + static_cast<std::size_t>(input) * stride_;
}

void LatinHypercubeStrata::reset() {
  awaitNext();
  for (int32_t input = 0; input < inputs_; ++input) Clear(Tables<false>{shape_, tables(input)});
  current_.length = current_.taken = next_.length = next_.taken = 0;
  aheadSpan_ = kFirstSpan;
}

int32_t LatinHypercubeStrata::freeStrata(int32_t input) const {
  awaitNext();
  return Tables<false>{shape_, tables(input)}.free();
}

bool LatinHypercubeStrata::used(int32_t input, int32_t stratum) const {
  awaitNext();
  const uint64_t word = Tables<false>{shape_, tables(input)}.words()[stratum / kStrataPerWord];
  return !((word >> (stratum % kStrataPerWord)) & 1);
}

void LatinHypercubeStrata::unmark(int32_t input, int32_t stratum) {
  Mark(Tables<false>{shape_, tables(input)}, stratum, -1);
}

int32_t LatinHypercubeStrata::pickSpans(int32_t input, int32_t inputs, double* const* values, std::size_t step,
                                        int32_t* const* chosen, int32_t length, int32_t place, bool cycleEnded,
                                        bool firstMayStartCycle) {
  const bool one = shape_.layout.lastSupergroup == 0;
  if (inputs == 2) {
    const std::array<std::byte*, 2> bases{tables(input), tables(input + 1)};
    return one ? PickSpansWith<true, 2>(instructions_, shape_, bases, values, step, chosen, length, place, cycleEnded,
                                        firstMayStartCycle)
               : PickSpansWith<false, 2>(instructions_, shape_, bases, values, step, chosen, length, place, cycleEnded,
                                         firstMayStartCycle);
  }
  const std::array<std::byte*, 1> bases{tables(input)};
  return one ? PickSpansWith<true, 1>(instructions_, shape_, bases, values, step, chosen, length, place, cycleEnded,
                                      firstMayStartCycle)
             : PickSpansWith<false, 1>(instructions_, shape_, bases, values, step, chosen, length, place, cycleEnded,
                                       firstMayStartCycle);
}

double LatinHypercubeStrata::pick(double u, int32_t iteration, int32_t input) {
  if (!allocated() || input < 0 || input >= inputs_) return u;
  giveBackAhead();
  const int32_t place = iteration % strata_;
  int32_t stratum = 0;
  double* values[] = {&u};
  int32_t* chosen[] = {&stratum};
  pickSpans(input, 1, values, 1, chosen, 1, place, place == 0 && iteration > 0, true);
  return u;
}

bool LatinHypercubeStrata::Batch::serves(const RandomState& random, int32_t iteration) const {
  return taken < length && iteration == first + taken && std::memcmp(&random, &states[taken], sizeof random) == 0;
}

void LatinHypercubeStrata::drawIteration(RandomState& random, int32_t iteration, int32_t lastIteration, float* stored,
                                         int32_t count) {
  if (!allocated() || count != inputs_) {
    // Inputs the tables do not know keep their draws (a pick draws nothing: each input's draw is the next).
    for (int32_t input = 0; input < count; ++input)
      stored[input] = StoredUniform(pick(NextOpenRandom(random), iteration, input));
    return;
  }
  if (!current_.serves(random, iteration)) {
    awaitNext();
    if (current_.taken == current_.length && next_.serves(random, iteration)) {
      std::swap(current_, next_);
      next_.length = next_.taken = 0;
    } else {
      if (giveBackAhead()) aheadSpan_ = kFirstSpan;
      makeAhead(current_, random, iteration, std::clamp(lastIteration - iteration + 1, 1, aheadSpan_), true);
      aheadSpan_ = std::min(2 * aheadSpan_, aheadCapacity_);
    }
    startNext(lastIteration);
  }
  const int32_t taken = current_.taken++;
  const double* values = current_.values.data() + static_cast<std::size_t>(taken) * count;
  StoreUniforms(values, stored, static_cast<std::size_t>(count));
  random = current_.states[taken + 1];
  // A batch made on the other thread has each of its lines in that processor's cache until this one asks for
  // it: the next iteration's lines, asked for now, come while this iteration runs.
  if (current_.taken < current_.length) {
    const auto ask = [](const void* from, std::size_t bytes) {
      for (std::size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(static_cast<const std::byte*>(from) + at);
    };
    ask(values + count, static_cast<std::size_t>(count) * sizeof(double));
    ask(&current_.states[taken + 2], sizeof(RandomState));
  }
}

void LatinHypercubeStrata::startNext(int32_t lastIteration) {
  const int32_t iteration = current_.first + current_.length;
  const int32_t length = std::min(lastIteration - iteration + 1, aheadSpan_);
  // A batch that starts a cycle would come back empty (only the run's own batches start cycles).
  if (static_cast<int64_t>(length) * inputs_ < kPicksWorthAThread || iteration % strata_ == 0) return;
  aheadSpan_ = std::min(2 * aheadSpan_, aheadCapacity_);
  const RandomState after = current_.states[current_.length];
  try {
    if (!helper_) helper_ = std::make_unique<boost::asio::thread_pool>(1);
  } catch (const std::exception&) {
    return;  // no thread to be had: the run picks the batch itself when it comes to it
  }
  std::packaged_task<void()> task([this, after, iteration, length] { makeAhead(next_, after, iteration, length, false); });
  makingNext_ = task.get_future();
  boost::asio::post(*helper_, std::move(task));
}

void LatinHypercubeStrata::awaitNext() const {
  if (makingNext_.valid()) makingNext_.get();
}

void LatinHypercubeStrata::makeAhead(Batch& batch, const RandomState& random, int32_t iteration, int32_t length,
                                     bool firstMayStartCycle) {
  // The values iteration by iteration, as drawn and as taken (no copy between the two orders); per input its
  // strata, iteration after iteration.
  const std::size_t pitch = AheadPitch(aheadCapacity_);
  length = std::min(length, aheadCapacity_);
  // The draws in the generator's order: iteration by iteration, each in input order.
  RandomState drawing = random;
  batch.states[0] = random;
  for (int32_t i = 0; i < length; ++i) {
    NextOpenRandoms(drawing, batch.values.data() + static_cast<std::size_t>(i) * inputs_,
                    static_cast<std::size_t>(inputs_));
    batch.states[i + 1] = drawing;
  }
  batch.first = iteration;
  batch.length = length;
  batch.taken = 0;
  // The picks input by input, two at a time. A later iteration that would start a cycle ends the batch for
  // every input: it is picked as the first of the next one.
  const int32_t place = iteration % strata_;
  for (int32_t input = 0; input < inputs_; input += kSideBySide) {
    const int32_t inputs = std::min(inputs_ - input, kSideBySide);
    double* values[kSideBySide];
    int32_t* chosen[kSideBySide];
    for (int32_t side = 0; side < inputs; ++side) {
      if (batch.length >= kSweepFrom) sweepTables(input + side);
      values[side] = batch.values.data() + input + side;
      chosen[side] = batch.chosen.data() + (input + side) * pitch;
    }
    const int32_t picked = pickSpans(input, inputs, values, static_cast<std::size_t>(inputs_), chosen, batch.length,
                                     place, place == 0 && iteration > 0, firstMayStartCycle);
    if (picked < batch.length) {
      for (int32_t before = 0; before < input; ++before)
        for (int32_t j = picked; j < batch.length; ++j) unmark(before, batch.chosen[before * pitch + j]);
      batch.length = picked;
    }
  }
}

void LatinHypercubeStrata::sweepTables(int32_t input) {
  // A load of every line, in order (the processor's own prefetching follows a stream; prefetch hints for
  // a few hundred lines at once are dropped): the counts, then the bitmap.
  const std::byte* from = tables(input);
  const std::size_t counts = shape_.layout.wordFree + static_cast<std::size_t>(shape_.blocks) * kWordsPerBlock;
  uint32_t sum = 0;
  for (std::size_t at = 0; at < counts; at += kLine) sum += static_cast<uint8_t>(from[at]);
  for (std::size_t at = shape_.layout.words; at < stride_; at += kLine) sum += static_cast<uint8_t>(from[at]);
  asm volatile("" : : "r"(sum));  // the loads are wanted for their effect on the cache only
}

bool LatinHypercubeStrata::giveBackAhead() {
  awaitNext();
  // Every single pick comes here first: with nothing ahead, it costs no walk over the inputs.
  if (current_.taken == current_.length && next_.length == 0) return false;
  giveBack(next_);
  giveBack(current_);
  return true;
}

void LatinHypercubeStrata::giveBack(Batch& batch) {
  const std::size_t pitch = AheadPitch(aheadCapacity_);
  for (int32_t input = 0; input < inputs_; ++input)
    for (int32_t i = batch.taken; i < batch.length; ++i) unmark(input, batch.chosen[input * pitch + i]);
  batch.length = batch.taken = 0;
}

}  // namespace vxk
