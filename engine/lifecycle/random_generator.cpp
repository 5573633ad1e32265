// Knuth's subtractive generator in its ran3 form (modulus 1e9), with the engine's own start value.
#include "lifecycle/random_generator.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lifecycle/stored_uniform.h"
#include "random_seed.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

constexpr int32_t kModulus = 1000000000;
constexpr uint64_t kStartOffset = 100007836;

// Table entries are numbered 1 to 55; entry 0 is the word the two indices share. The table is packed, so its
// entries are read and written by value.
int32_t Entry(const RandomState& state, int index) { return state.table[index - 1]; }
void SetEntry(RandomState& state, int index, int32_t value) { state.table[index - 1] = value; }

void BuildTable(RandomState& state) {
  if (state.seed < 1) state.seed = RandomSeed();
  state.initPending = 0;
  int32_t mj =
      static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(state.seed)) + kStartOffset) % kModulus);
  SetEntry(state, 55, mj);
  int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    int ii = (21 * i) % 55;
    SetEntry(state, ii, mk);
    mk = mj - mk;
    if (mk < 0) mk += kModulus;
    mj = Entry(state, ii);
  }
  for (int pass = 0; pass < 4; ++pass) {
    for (int i = 1; i <= 55; ++i) {
      int32_t value = Entry(state, i) - Entry(state, 1 + (i + 30) % 55);
      if (value < 0) value += kModulus;
      SetEntry(state, i, value);
    }
  }
  state.nextIndex = 0;
  state.secondIndex = 31;
}

}  // namespace

double NextRandom(RandomState& state) {
  if (state.initPending) BuildTable(state);
  // Indices out of range (a damaged state) restart the cycle rather than read outside the table.
  if (++state.nextIndex >= 56 || state.nextIndex < 1) state.nextIndex = 1;
  if (++state.secondIndex >= 56 || state.secondIndex < 1) state.secondIndex = 1;
  int32_t value = Entry(state, state.nextIndex) - Entry(state, state.secondIndex);
  if (value < 0) value += kModulus;
  SetEntry(state, state.nextIndex, value);
  return value * 1e-9;
}

double NextOpenRandom(RandomState& state) {
  double u;
  do u = NextRandom(state);
  while (u <= 0.0 || u >= 1.0);
  return u;
}

namespace {

// The numbers as they are drawn, the double itself or the float the tables keep of it.
void Put(double* u, double value) { *u = value; }
void Put(float* u, double value) { *u = StoredUniform(value); }
#if defined(__SSE2__)
void PutFour(double* u, __m128d low, __m128d high) {
  _mm_storeu_pd(u, low);
  _mm_storeu_pd(u + 2, high);
}
void PutFour(float* u, __m128d low, __m128d high) { StoreFourUniforms(low, high, u); }
#endif

template <class Number>
void DrawOpenRandoms(RandomState& state, Number* u, std::size_t count) {
  if (count == 0) return;
  if (state.initPending) BuildTable(state);
  // The stream of NextOpenRandom with the two indices in registers. An index out of the table restarts at
  // 1 on its next step, as there; from then on the indices stay in 1 .. 55.
  int32_t* table = state.table;
  int next = state.nextIndex >= 0 && state.nextIndex <= 55 ? state.nextIndex : 0;
  int second = state.secondIndex >= 0 && state.secondIndex <= 55 ? state.secondIndex : 0;
  for (std::size_t i = 0; i < count;) {
    // An index at 55 steps to 1, as from 0. Then the steps up to the first index's reaching 55 again need
    // no test of either; the entries read and written are table[index - 1] after each step, in order.
    if (next == 55) next = 0;
    if (second == 55) second = 0;
    int32_t* const stepped = table + next;
    const int32_t* const subtracted = table + second;
    const int run = 55 - std::max(next, second);
    int step = 0;
#if defined(__SSE2__)
    // Four steps at a time where each four read what one by one would: the second index leads (an entry
    // read is not yet written in this run, 31 steps ahead in a sound state) or trails by four or more (24 in
    // a sound state: an entry read was written four or more steps before). Four with a 0 among them, which
    // the stream passes over, go one by one.
    const __m128i zero = _mm_setzero_si128();
    const __m128i modulus = _mm_set1_epi32(kModulus);
    const __m128d scale = _mm_set1_pd(1e-9);
    const int apart = next < second || next - second >= 4 ? run : 0;
    while (step + 4 <= apart && i + 4 <= count) {
      __m128i value = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stepped + step)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(subtracted + step)));
      value = _mm_add_epi32(value, _mm_and_si128(_mm_cmplt_epi32(value, zero), modulus));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(value, zero)) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(stepped + step), value);
      PutFour(u + i, _mm_mul_pd(_mm_cvtepi32_pd(value), scale),
              _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(value, value)), scale));
      step += 4;
      i += 4;
    }
#endif
    while (step < run && i < count) {
      int32_t value = stepped[step] - subtracted[step];
      if (value < 0) value += kModulus;
      stepped[step++] = value;
      // value * 1e-9 is strictly inside (0, 1) exactly for these values.
      if (value > 0 && value < kModulus) Put(u + i++, value * 1e-9);
    }
    next += step;
    second += step;
  }
  state.nextIndex = static_cast<int16_t>(next);
  state.secondIndex = static_cast<int16_t>(second);
}

}  // namespace

void NextOpenRandoms(RandomState& state, double* u, std::size_t count) { DrawOpenRandoms(state, u, count); }
void NextOpenRandoms(RandomState& state, float* stored, std::size_t count) { DrawOpenRandoms(state, stored, count); }

void SeedRandomState(RandomState& state, int32_t seed) {
  state.seed = seed;
  state.initPending = 1;
}

}  // namespace vxk

using namespace vxk;

double VXK4_Rand(VxkRandomState* state) { return state ? NextRandom(*state) : 0.0; }
double VXK_Rand(VxkRandomState* state) { return VXK4_Rand(state); }
int32_t VXK4_RandomSeed() { return RandomSeed(); }
int32_t VXK_RandomSeed() { return VXK4_RandomSeed(); }
