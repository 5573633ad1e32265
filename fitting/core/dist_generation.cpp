// Samples and curves drawn from a distribution object (DistGenerate).
#include <algorithm>
#include <cstddef>

#include "dist_object.h"
#include "library_binding.h"
#include "numerics.h"

namespace tailrix {
namespace {

// The engine's generator state, laid out as the engine reads it: 58 32-bit words.
#pragma pack(push, 1)
struct GeneratorState {
  int32_t initPending;
  int32_t seed;
  int16_t nextIndex;
  int16_t secondIndex;
  int32_t table[55];
};
#pragma pack(pop)
static_assert(sizeof(GeneratorState) == 58 * 4);

// One generator for the library, re-seeded at every sample request.
GeneratorState generator;

double NextUniform() {
  if (!LibrariesBound()) return NotAvailableValue;
  return ENGINE(VXK4_Rand)(reinterpret_cast<VxkRandomState*>(&generator));
}

struct ValueCount {
  double value;
  double count;
};
static_assert(sizeof(ValueCount) == 16);

}  // namespace

// Kind 0 draws samples by putting uniform numbers through Inverse; kinds 1 and 2 trace the density
// and cumulative curves. Except for uncounted samples, out receives pairs and must hold twice
// count doubles.
int16_t DistObject::GenerateValues(int16_t kind, int16_t counted, int32_t count, int32_t seed, double* out,
                                   int32_t* outCount) const {
  if (out == nullptr) return TAILRIX_INVALID_POINTER;
  if (Check(NotAvailableValue) != 0) return TAILRIX_INVALID_DISTRIBUTION;
  int32_t produced = 0;
  if (kind == 0) {
    if (count < 3) return TAILRIX_INSUFFICIENT_DATA;
    if (count > kMaxSamplePoints) return TAILRIX_TOO_MANY_SAMPLE_POINTS;
    if (seed < 0) return TAILRIX_ILLEGAL_SEED;
    // The seed is planted once per request, before the first draw, so the draws in the loop
    // continue one sequence.
    generator.initPending = 1;
    generator.seed = seed;
    if (counted == 0) {
      for (int32_t i = 0; i < count; ++i) out[i] = Inverse(NextUniform());
      produced = count;
    } else {
      auto* pairs = reinterpret_cast<ValueCount*>(out);
      for (int32_t i = 0; i < count; ++i) pairs[i] = {Inverse(NextUniform()), 1.0};
      std::sort(pairs, pairs + count,
                [](const ValueCount& a, const ValueCount& b) { return DoubleLess(a.value, b.value); });
      // Sorting has made equal values neighbours, so one pass merges them in place: 3, 1, 3 sorts
      // to 1, 3, 3 and leaves (1, 1) and (3, 2), with 2 produced.
      int32_t kept = 0;
      for (int32_t i = 1; i < count; ++i) {
        if (pairs[i].value == pairs[kept].value)
          pairs[kept].count += 1.0;
        else
          pairs[++kept] = pairs[i];
      }
      produced = kept + 1;
    }
  } else if (kind == 1 || kind == 2) {
    if (count < 3) return TAILRIX_INSUFFICIENT_DATA;
    if (count > kMaxCurvePoints) return TAILRIX_TOO_MANY_CURVE_POINTS;
    // An infinite end cannot be plotted, so the probabilities stop short of 0 or 1 there: with
    // count 9 and both ends infinite they run from 0.1 to 0.9.
    double pLow = Inverse(0) == MinusInfinityValue ? 1.0 / (count + 1) : 0.0;
    double pHigh = Inverse(1) == PlusInfinityValue ? static_cast<double>(count) / (count + 1) : 1.0;
    for (int32_t i = 0; i < count; ++i) {
      // Steps evenly in probability, not in x; in that example point 4 gets (4 * 0.1 + 4 * 0.9) /
      // 8 = 0.5. The minimum of 3 points keeps the divisor above zero.
      double p = ((count - 1 - i) * pLow + i * pHigh) / (count - 1);
      double x = Inverse(p);
      out[2 * i] = x;
      out[2 * i + 1] = kind == 1 ? Density(x) : p;
    }
    produced = count;
  } else {
    return TAILRIX_INVALID_INPUT_DATA_TYPE;
  }
  if (outCount) *outCount = produced;
  ResetFloatingPoint();
  return 0;
}

}  // namespace tailrix
