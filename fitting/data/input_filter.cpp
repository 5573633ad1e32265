// Filters and bounds of an input data set.
#include <cmath>

#include "input_data_set.h"

namespace tailrix {

// Cuts a data set down to a range of x values and records its bounds. ApplyInputFilter settles the
// limits, finds the run of entries from first to last inside them and checks that enough is left;
// the set is changed only after these checks, so a filter they refuse leaves it as it was. It
// relies on sorted entries and on current statistics, and computes the statistics again after a
// cut, so a second filter works on what the first one left.
int16_t ApplyInputFilter(InputDataSet& set, int16_t mode, double minimum, double maximum, double k) {
  if (mode == 0) {
    // Written as a negated comparison so that a NaN limit is refused too.
    if (!(minimum < maximum)) return TAILRIX_INVALID_FILTER;
  } else {
    if (!(k > 0)) return TAILRIX_INVALID_FILTER;
    if (mode == 1) {
      // With mean 10, sample standard deviation 2 and k 1.5 the limits are 7 and 13.
      minimum = set.mean - k * set.sampleStdDev;
      maximum = set.mean + k * set.sampleStdDev;
    }
  }
  if (minimum > set.dataMax || maximum < set.dataMin) return TAILRIX_FILTER_LEAVES_TOO_LITTLE;
  if (!set.IsSample() && !set.IsCurve()) return TAILRIX_INVALID_INPUT_DATA_TYPE;

  const int32_t n = set.numPoints;
  auto key = [&](int32_t i) { return set.IsSample() ? set.values[i] : set.curve[i].x; };
  // Entries equal to a limit stay. When none lies inside, last ends at first - 1 and kept is 0:
  // values 1 and 5 with limits 2 and 3 give first 1 and last 0.
  int32_t first = 0;
  while (first < n && key(first) < minimum) ++first;
  int32_t last = n - 1;
  while (last >= first && key(last) > maximum) --last;
  int32_t kept = last - first + 1;
  const bool lostBelow = first > 0, lostAbove = last < n - 1;
  // A cumulative curve gets one end point back for each side that was cut, so these count as kept.
  if (set.dataType == CumulativeCurve) kept += (lostBelow ? 1 : 0) + (lostAbove ? 1 : 0);

  double keptObservations = 0;
  if (set.IsSample() && set.discrete) {
    for (int32_t i = first; i <= last; ++i) keptObservations += set.counts[i];
    // Two distinct values with counts 3 and 1 are refused, since they hold only 4 observations.
    if (kept < 2 || keptObservations < 5) return TAILRIX_FILTER_LEAVES_TOO_LITTLE;
  } else if (set.IsSample()) {
    if (kept < 5) return TAILRIX_FILTER_LEAVES_TOO_LITTLE;
  } else if (kept < 3) {
    return TAILRIX_FILTER_LEAVES_TOO_LITTLE;
  }

  set.filterMin = minimum;
  set.filterMax = maximum;
  set.numFiltered = set.IsSample() && set.discrete ? set.numSamples - static_cast<int32_t>(keptObservations) : n - kept;
  // A discrete value with count 0 can be cut without losing an observation, so the number of
  // points is compared as well.
  if (set.numFiltered == 0 && kept == n) return 0;

  if (set.IsSample()) {
    set.numSamples -= set.numFiltered;
    // The tail goes before the head, because erasing the head first would shift the entries that
    // last refers to.
    set.values.erase(set.values.begin() + last + 1, set.values.end());
    set.values.erase(set.values.begin(), set.values.begin() + first);
    if (set.discrete) {
      set.counts.erase(set.counts.begin() + last + 1, set.counts.end());
      set.counts.erase(set.counts.begin(), set.counts.begin() + first);
      // The look-ups search these running totals, so they must match the remaining counts: 2, 3, 4
      // gives 2, 5, 9.
      double running = 0;
      set.cumulative.resize(set.counts.size());
      for (std::size_t i = 0; i < set.counts.size(); ++i) set.cumulative[i] = running += set.counts[i];
    }
  } else if (set.dataType == DensityCurve) {
    set.curve.erase(set.curve.begin() + last + 1, set.curve.end());
    set.curve.erase(set.curve.begin(), set.curve.begin() + first);
    set.numPoints = kept;
    NormalizeDensityCurve(set, set.densityNormalized);
  } else {
    // The first point stays first and the last slot closes the curve at (dataMax, 1).
    std::vector<CurvePoint> points;
    points.reserve(static_cast<std::size_t>(kept));
    if (lostBelow) points.push_back(set.curve[0]);
    for (int32_t i = first; i <= last; ++i) points.push_back(set.curve[i]);
    // dataMax is still the maximum from before this cut, as the statistics are computed again only
    // at the end.
    if (lostAbove)
      points.push_back(CurvePoint{set.dataMax, 1});
    else
      points.back() = CurvePoint{set.dataMax, 1};
    set.curve = std::move(points);
  }
  set.numPoints = kept;
  return ComputeInputStatistics(set);
}

int16_t SetInputBounds(InputDataSet& set, int16_t lowerType, double lower, int16_t upperType, double upper) {
  if (set.discrete) return TAILRIX_BOUNDS_FOR_DISCRETE;
  // Only a sample must lie within its fixed bounds; a bound equal to the smallest or largest value
  // is accepted.
  if (set.IsSample()) {
    if (lowerType == Fixed && lower > set.dataMin) return TAILRIX_MIN_BELOW_FIXED_BOUND;
    if (upperType == Fixed && upper < set.dataMax) return TAILRIX_MAX_ABOVE_FIXED_BOUND;
  }
  set.lowerBoundType = lowerType;
  set.lowerBound = lower;
  set.upperBoundType = upperType;
  set.upperBound = upper;
  return 0;
}

}  // namespace tailrix
