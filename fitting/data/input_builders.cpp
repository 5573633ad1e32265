// Building an input data set from the caller's data: limits, sorting and the arrays of each kind.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "input_data_set.h"
#include "numerics.h"

namespace tailrix {
namespace {

// The smallest and largest value must lie within the library's range; not-a-number values have no
// place in the order at all.
int16_t CheckRange(double smallest, double largest) {
  // Only the two ends are looked at, so the data must be sorted before this is called.
  if (smallest < -kLargestDataValue) return TAILRIX_VALUE_TOO_SMALL;
  if (largest > kLargestDataValue) return TAILRIX_VALUE_TOO_LARGE;
  return 0;
}

// Runs before sorting because not-a-number breaks the ordering that std::sort requires. A stride
// of 2 tests only the x of each pair.
bool AnyNotANumber(const double* data, int64_t count, int stride) {
  for (int64_t i = 0; i < count; ++i) {
    if (std::isnan(data[i * stride])) return true;
  }
  return false;
}

// Sorts a copy, so the caller's array keeps its order, unlike in the discrete case.
int16_t BuildContinuousSample(InputDataSet& set, int32_t n, const double* data) {
  if (n < 5) return TAILRIX_INSUFFICIENT_DATA;
  if (n > kMaxSamplePoints) return TAILRIX_TOO_MANY_SAMPLE_POINTS;
  if (AnyNotANumber(data, n, 1)) return TAILRIX_INVALID_VALUE;
  set.numPoints = set.numSamples = n;
  set.values.assign(data, data + n);
  std::sort(set.values.begin(), set.values.end(), DoubleLess);
  if (int16_t code = CheckRange(set.values.front(), set.values.back())) return code;
  return ComputeInputStatistics(set);
}

// Takes n pairs of value and count and sorts them in the caller's own array. Equal values are then
// merged, so numPoints is the number of distinct values while numSamples is the sum of the counts.
int16_t BuildDiscreteSample(InputDataSet& set, int32_t n, double* data) {
  if (n < 2) return TAILRIX_INSUFFICIENT_DATA;
  if (n > kMaxSamplePoints) return TAILRIX_TOO_MANY_SAMPLE_POINTS;
  double total = 0;
  for (int32_t i = 0; i < n; ++i) {
    double value = data[2 * i], count = data[2 * i + 1];
    if (!IsWholeNumber(value)) return TAILRIX_NON_INTEGRAL_DISCRETE;
    if (count < 0 || !IsWholeNumber(count)) return TAILRIX_INVALID_COUNT;
    total += count;
  }
  // The minimum of 5 applies to the summed counts, not the pairs. It also guarantees a positive
  // count, so skipping the leading zeros below cannot use up the whole list.
  if (total < 5) return TAILRIX_INSUFFICIENT_DATA;
  auto* pairs = reinterpret_cast<CurvePoint*>(data);
  std::sort(pairs, pairs + n, [](const CurvePoint& a, const CurvePoint& b) { return DoubleLess(a.x, b.x); });
  if (int16_t code = CheckRange(pairs[0].x, pairs[n - 1].x)) return code;
  // Leading values with a count of 0 are dropped so that the first stored value was really
  // observed; zero counts further on are kept.
  int32_t first = 0;
  while (first < n && pairs[first].y == 0) ++first;
  double running = 0;
  for (int32_t i = first; i < n; ++i) {
    running += pairs[i].y;
    // Sorting put equal values side by side, so comparing with the last stored one is enough. The
    // pairs (4,1), (2,3), (4,2) become values 2 and 4, counts 3 and 3, cumulative 3 and 6.
    if (!set.values.empty() && set.values.back() == pairs[i].x) {
      set.counts.back() += pairs[i].y;
      set.cumulative.back() = running;
    } else {
      set.values.push_back(pairs[i].x);
      set.counts.push_back(pairs[i].y);
      set.cumulative.push_back(running);
    }
  }
  set.numPoints = static_cast<int32_t>(set.values.size());
  // Tested while still a double, because converting an out-of-range value to int32_t is undefined.
  if (running > std::numeric_limits<int32_t>::max()) return TAILRIX_INVALID_COUNT;
  set.numSamples = static_cast<int32_t>(running);
  return ComputeInputStatistics(set);
}

// Shared first half of both curve builders: it leaves a copy sorted by x and checks x alone. The y
// values are left to the callers, whose rules for them differ.
int16_t CopySortedCurve(InputDataSet& set, int32_t n, const double* data) {
  if (set.discrete) return TAILRIX_CURVE_DISCRETE;
  if (n < 3) return TAILRIX_INSUFFICIENT_DATA;
  if (n > kMaxCurvePoints) return TAILRIX_TOO_MANY_CURVE_POINTS;
  if (AnyNotANumber(data, n, 2)) return TAILRIX_INVALID_VALUE;  // the x values
  set.numPoints = n;
  const auto* points = reinterpret_cast<const CurvePoint*>(data);
  set.curve.assign(points, points + n);
  std::sort(set.curve.begin(), set.curve.end(),
            [](const CurvePoint& a, const CurvePoint& b) { return DoubleLess(a.x, b.x); });
  return CheckRange(set.curve.front().x, set.curve.back().x);
}

int16_t BuildDensityCurve(InputDataSet& set, int32_t n, const double* data, int16_t normalize) {
  if (int16_t code = CopySortedCurve(set, n, data)) return code;
  NormalizeDensityCurve(set, normalize);
  for (int32_t i = 0; i < n; ++i) {
    // The negated comparison also catches not-a-number, whether it came in with the data or from
    // normalizing a curve without area.
    if (!(set.curve[i].y >= 0)) return TAILRIX_NEGATIVE_Y_VALUE;
    if (i > 0 && set.curve[i].x == set.curve[i - 1].x) return TAILRIX_SAME_X_VALUE;
  }
  return ComputeInputStatistics(set);
}

int16_t BuildCumulativeCurve(InputDataSet& set, int32_t n, const double* data) {
  if (int16_t code = CopySortedCurve(set, n, data)) return code;
  for (const CurvePoint& point : set.curve) {
    // Both limits are allowed, and the negated form refuses not-a-number as well.
    if (!(point.y >= 0 && point.y <= 1)) return TAILRIX_CUMULATIVE_OUT_OF_RANGE;
  }
  for (int32_t i = 1; i < n; ++i) {
    if (set.curve[i].x == set.curve[i - 1].x) return TAILRIX_SAME_X_VALUE;
    // Equal neighbours pass, so the curve may have flat stretches; only a drop is refused.
    if (set.curve[i].y < set.curve[i - 1].y) return TAILRIX_DESCENDING_P_VALUE;
  }
  return ComputeInputStatistics(set);
}

}  // namespace

void InitInputDataSet(InputDataSet& set) { set = InputDataSet{}; }

// Sums trapezoids into a running area and scales that to end at 1 whether or not normalize is set;
// the y values change only when it is. The points (0,0), (1,2), (2,0) give areas 0, 1, 2, so the
// factor is 0.5, the cumulative values are 0, 0.5, 1 and the peak drops to 1 if normalized.
int16_t NormalizeDensityCurve(InputDataSet& set, int16_t normalize) {
  if (set.dataType != DensityCurve) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  auto n = static_cast<std::size_t>(set.numPoints);
  set.cumulative.assign(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    const CurvePoint& a = set.curve[i - 1];
    const CurvePoint& b = set.curve[i];
    set.cumulative[i] = set.cumulative[i - 1] + (a.y + b.y) * (b.x - a.x) / 2;
  }
  double area = n > 0 ? set.cumulative[n - 1] : 0;
  // No area leaves nothing to scale: the values become not-a-number, which the callers refuse.
  double factor = area != 0 ? 1 / area : std::numeric_limits<double>::quiet_NaN();
  for (double& c : set.cumulative) c *= factor;
  if (normalize) {
    set.densityScale = factor;
    set.densityNormalized = 1;
    for (CurvePoint& point : set.curve) point.y *= factor;
  }
  return 0;
}

int16_t BuildInputDataSet(InputDataSet& set, int16_t kind, int16_t discrete, int16_t normalize, int32_t count,
                          double* data) {
  // Clears what an earlier build left, since the builders append to the arrays. A nonzero result
  // can leave the set partly filled, so it must not be used then.
  InitInputDataSet(set);
  set.dataType = kind;
  set.discrete = discrete ? 1 : 0;
  // A null pointer with a count of 0 or less goes through, because the builders refuse such a
  // count before they read any data.
  if (data == nullptr && count > 0) return TAILRIX_INVALID_POINTER;
  try {
    switch (kind) {
      case SampledValues: {
        int16_t code = set.discrete ? BuildDiscreteSample(set, count, data) : BuildContinuousSample(set, count, data);
        // Comes after the build because the default count needs the sample size and, for discrete
        // data, its smallest and largest value. Only the count is set here, no edges.
        if (code == 0) DefaultChiSqBinCount(&set, &set.numBins);
        return code;
      }
      case DensityCurve: return BuildDensityCurve(set, count, data, normalize);
      case CumulativeCurve: return BuildCumulativeCurve(set, count, data);
      default: return TAILRIX_INVALID_INPUT_DATA_TYPE;
    }
  } catch (const std::bad_alloc&) {
    // The arrays grow inside the builders, so a failed allocation in them ends here as a status
    // code.
    return TAILRIX_OUT_OF_MEMORY;
  }
}

}  // namespace tailrix
