// The searches and empirical functions of an input data set: quantile, cumulative probability, density.
#include <cmath>

#include "input_data_set.h"
#include "numerics.h"

namespace tailrix {
namespace {

// The search shared by the look-ups over `count` ascending entries: stops at an entry equal to the
// target (exact) or at the last entry below it (lo), when one is.
template <typename Entry>
int32_t Search(int32_t count, double target, Entry entry, bool& exact) {
  // While the loop runs, entry lo is below the target unless lo is 0, and entry hi is above it
  // unless hi is count. For entries 2, 5, 9, 12 and target 10 it reads 9, then 12, and returns 2.
  // Entry 0 is never read: a result of 0 without exact does not tell how that entry compares with
  // the target, so callers must deal with it themselves. Among equal entries, whichever is hit
  // first is returned.
  int32_t lo = 0, hi = count;
  exact = false;
  for (;;) {
    int32_t mid = lo + (hi - lo) / 2;
    if (mid == lo) return lo;
    double value = entry(mid);
    if (value == target) {
      exact = true;
      return mid;
    }
    if (value < target)
      lo = mid;
    else
      hi = mid;
  }
}

// Value at x on the straight line through two points. The quantile code passes probabilities as x
// and x values as p to run it backwards. Equal x values give p0 instead of a division by zero.
double Interpolate(double x, double x0, double p0, double x1, double p1) {
  if (x0 == x1) return p0;
  return p0 + (x - x0) * (p1 - p0) / (x1 - x0);
}

double Slope(double x0, double p0, double x1, double p1) {
  if (x0 == x1) return NotAvailableValue;
  return (p1 - p0) / (x1 - x0);
}

// The density is linear between two points, so the probability gained at distance t from the left
// point is y0 * t + A * t * t, where A is half the slope of the density. The step is found from
// the cumulative values, then this equation is solved for t.
double DensityCurveQuantile(const InputDataSet& set, double p) {
  bool exact = false;
  int32_t i = Search(
      set.numPoints, p, [&](int32_t k) { return set.cumulative[k]; }, exact);
  if (exact) return set.curve[i].x;
  if (i + 1 >= set.numPoints) return set.curve[set.numPoints - 1].x;  // above the last value by rounding
  double x0 = set.curve[i].x, dx = set.curve[i + 1].x - x0;
  double c0 = set.cumulative[i], c1 = set.cumulative[i + 1];
  double y0 = set.curve[i].y;
  double A = ((c1 - c0) - dx * y0) / (dx * dx);
  // This form of the root also works for a flat step, where A is 0 and t becomes (p - c0) / y0.
  // For a step from (0, 0) to (2, 1) with c0 0 and p 0.25, A is 0.25 and t is 0.5 / 0.5 = 1.
  return x0 + 2 * (p - c0) / (y0 + std::sqrt(y0 * y0 + 4 * A * (p - c0)));
}

double CumulativeCurveQuantile(const InputDataSet& set, double p) {
  const auto& c = set.curve;
  const int32_t last = set.numPoints - 1;
  // Below the first point the curve runs straight from (dataMin, 0). With dataMin 0 and a first
  // point (2, 0.1), p 0.05 gives x 1.
  if (set.minExtrapolated && p < c[0].y) return Interpolate(p, 0, set.dataMin, c[0].y, c[0].x);
  if (set.maxExtrapolated && p > c[last].y) return Interpolate(p, c[last].y, c[last].x, 1, set.dataMax);
  bool exact = false;
  int32_t i = Search(
      set.numPoints, p, [&](int32_t k) { return c[k].y; }, exact);
  if (exact) return c[i].x;
  // A step that does not rise has no single x for p, and dividing by its height would fail.
  if (i + 1 > last || c[i + 1].y <= c[i].y) return NotAvailableValue;
  return c[i].x + (c[i + 1].x - c[i].x) * (p - c[i].y) / (c[i + 1].y - c[i].y);
}

}  // namespace

// Index of an entry equal to x, or else of the first one above it: in 2, 5, 9 an x of 5 gives 1, 6
// gives 2 and 1 gives 0. Beyond the last entry the result is kXAboveAllData, and an empty set or
// unknown kind gives an error code, so callers must test the result before using it as an index.
int32_t FindPointIndex(const InputDataSet& set, double x) {
  if (set.numPoints < 1) return TAILRIX_INSUFFICIENT_DATA;
  if (set.IsSample()) {
    // Settles the first entry here, since Search does not read it.
    if (x <= set.dataMin) return 0;
    if (x == set.values[set.numPoints - 1]) return set.numPoints - 1;
    if (x > set.values[set.numPoints - 1]) return kXAboveAllData;
    bool exact = false;
    int32_t i = Search(
        set.numPoints, x, [&](int32_t k) { return set.values[k]; }, exact);
    return exact ? i : i + 1;
  }
  if (set.IsCurve()) {
    // Compared with the first point and not with dataMin, which can lie before that point when the
    // curve is extrapolated.
    if (x <= set.curve[0].x) return 0;
    if (x == set.curve[set.numPoints - 1].x) return set.numPoints - 1;
    if (x > set.curve[set.numPoints - 1].x) return kXAboveAllData;
    bool exact = false;
    int32_t i = Search(
        set.numPoints, x, [&](int32_t k) { return set.curve[k].x; }, exact);
    return exact ? i : i + 1;
  }
  return TAILRIX_INVALID_INPUT_DATA_TYPE;
}

// Number of observations not above x, or -1 when the set is not a sample or is empty.
int32_t CountAtOrBelow(const InputDataSet& set, double x) {
  if (!set.IsSample() || set.numPoints < 1) return -1;
  if (x < set.dataMin) return 0;
  if (x == set.dataMin) {
    if (set.discrete) return static_cast<int32_t>(set.cumulative[0]);
    int32_t equal = 0;
    while (equal < set.numPoints && set.values[equal] == x) ++equal;
    return equal;
  }
  if (x >= set.dataMax) return set.numSamples;
  // Differs from Search in moving on past equal values, so that all repeats are counted: in 3, 5,
  // 5, 8 an x of 5 ends at lo 2 and gives 3.
  int32_t lo = 0, hi = set.numPoints;
  for (;;) {
    int32_t mid = lo + (hi - lo) / 2;
    if (mid == lo) break;
    if (set.values[mid] <= x)
      lo = mid;
    else
      hi = mid;
  }
  return set.discrete ? static_cast<int32_t>(set.cumulative[lo]) : lo + 1;
}

int32_t DiscreteQuantileIndex(const InputDataSet& set, double p) {
  if (!set.IsSample()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (p < 0 || p > 1) return kIllegalPValue;
  if (p == 0) return 0;
  if (p == 1) return set.numPoints - 1;
  // The target is a number of observations, in the same unit as the running totals.
  const double target = set.numSamples * p;
  if (set.discrete) {
    bool exact = false;
    int32_t i = Search(
        set.numPoints, target, [&](int32_t k) { return set.cumulative[k]; }, exact);
    // Search may return 0 without having read that entry, hence the second test. With totals 2, 5,
    // 10, a target of 1 stays at index 0, while a target of 4 moves on to index 1.
    if (exact || set.cumulative[i] >= target) return i;
    return i + 1 < set.numPoints ? i + 1 : i;
  }
  auto index = static_cast<int32_t>(std::floor(target));
  return index < set.numPoints ? index : set.numPoints - 1;
}

double InputQuantile(const InputDataSet& set, double p) {
  // The negated test also sends a NaN p to NotAvailableValue.
  if (!(p >= 0 && p <= 1) || set.numPoints < 1) return NotAvailableValue;
  if (p == 0) return set.dataMin;
  if (p == 1) return set.dataMax;
  switch (set.dataType) {
    case SampledValues: {
      if (!set.discrete) {
        // Rounds up to a position counted from 1, while DiscreteQuantileIndex rounds down to an
        // index counted from 0. They differ when the product is whole: 10 values and p 0.5 give
        // index 4 here and index 5 there.
        auto position = static_cast<int64_t>(std::ceil(set.numSamples * p));
        if (position < 1) position = 1;
        if (position > set.numPoints) position = set.numPoints;
        return set.values[position - 1];
      }
      int32_t k = DiscreteQuantileIndex(set, p);
      if (k < 0) return NotAvailableValue;
      // Rounding in numSamples * p can push the target just past a running total and the index one
      // value too far. With 100 observations and a total of 7, p 0.07 gives a target slightly
      // above 7; 7 / 100 still reaches p, so the index steps back.
      if (k > 0 && set.cumulative[k - 1] / set.numSamples + 2.220446049250313e-15 >= p) --k;
      return set.values[k];
    }
    case DensityCurve: return DensityCurveQuantile(set, p);
    case CumulativeCurve: return CumulativeCurveQuantile(set, p);
    default: return NotAvailableValue;
  }
}

double InputProbability(const InputDataSet& set, double x, bool interpolate) {
  if (x == NotAvailableValue || set.numPoints < 1) return NotAvailableValue;
  switch (set.dataType) {
    case SampledValues: {
      int32_t k = CountAtOrBelow(set, x);
      const double N = set.numSamples;
      if (k < 0) return NotAvailableValue;
      if (k == 0) return 0;
      if (k >= set.numSamples) return 1;
      // Here k is between 1 and numSamples - 1, so both neighbours exist, and the upper one is
      // above x, which keeps the divisor positive. For 3, 5, 5, 8 and x 6, k is 3 and the result
      // is (3 + 1/3) / 4, against 0.75 without interpolation.
      if (!set.discrete && interpolate) {
        double below = set.values[k - 1], above = set.values[k];
        return (k + (x - below) / (above - below)) / N;
      }
      return k / N;
    }
    case DensityCurve: {
      if (x <= set.dataMin) return 0;
      if (x >= set.dataMax) return 1;
      int32_t k = FindPointIndex(set, x);
      if (k <= 0) return 0;
      const CurvePoint& a = set.curve[k - 1];
      const CurvePoint& b = set.curve[k];
      double t = x - a.x, dx = b.x - a.x;
      // Adds the area under the sloping density from point a to x, the inverse of
      // DensityCurveQuantile. From (0, 0) to (2, 1), x 1 adds 0.25.
      return set.cumulative[k - 1] + t * (a.y + (b.y - a.y) * t / (2 * dx));
    }
    case CumulativeCurve: {
      if (x <= set.dataMin) return 0;
      if (x >= set.dataMax) return 1;
      const auto& c = set.curve;
      const int32_t last = set.numPoints - 1;
      int32_t k = FindPointIndex(set, x);
      if (k == 0) return set.minExtrapolated ? Interpolate(x, set.dataMin, 0, c[0].x, c[0].y) : c[0].y;
      // Here x lies between the last point and dataMax, which is a valid place, so it is handled
      // before the test that turns the other codes into NotAvailableValue. With a last point (8,
      // 0.9) and dataMax 10, x 9 gives 0.95.
      if (k == kXAboveAllData) return set.maxExtrapolated ? Interpolate(x, c[last].x, c[last].y, set.dataMax, 1) : 1;
      if (k < 0) return NotAvailableValue;
      return Interpolate(x, c[k - 1].x, c[k - 1].y, c[k].x, c[k].y);
    }
    default: return NotAvailableValue;
  }
}

bool HistogramRangeValid(const HistogramRange* histogram) {
  return histogram != nullptr && histogram->minimum < histogram->maximum && histogram->bins >= 2 &&
         histogram->bins <= 200;
}

double InputDensity(const InputDataSet& set, double x, const HistogramRange* histogram) {
  if (set.numPoints < 1) return NotAvailableValue;
  switch (set.dataType) {
    case CumulativeCurve: {
      if (x < set.dataMin || x > set.dataMax) return 0;
      const auto& c = set.curve;
      const int32_t last = set.numPoints - 1;
      int32_t k = FindPointIndex(set, x);
      if (k == 0) {
        // No step ends at the first point, so without extrapolation the slope of the first step is
        // used.
        return set.minExtrapolated ? Slope(set.dataMin, 0, c[0].x, c[0].y) : Slope(c[0].x, c[0].y, c[1].x, c[1].y);
      }
      if (k == kXAboveAllData) return set.maxExtrapolated ? Slope(c[last].x, c[last].y, set.dataMax, 1) : 0;
      if (k < 0) return NotAvailableValue;
      // At a point itself this is the slope of the step that ends there.
      return Slope(c[k - 1].x, c[k - 1].y, c[k].x, c[k].y);
    }
    case DensityCurve: {
      if (x < set.dataMin || x > set.dataMax) return 0;
      int32_t k = FindPointIndex(set, x);
      if (k < 0) return 0;
      const auto& c = set.curve;
      // Returns a stored point as it is; index 0 has no point before it to interpolate from.
      if (x == c[k].x || k == 0) return c[k].y;
      return c[k - 1].y + (c[k].y - c[k - 1].y) * (x - c[k - 1].x) / (c[k].x - c[k - 1].x);
    }
    case SampledValues: {
      if (set.discrete) {
        if (!IsWholeNumber(x) || x < set.dataMin || x > set.dataMax) return 0;
        int32_t k = FindPointIndex(set, x);
        // The result is the count of the value, not its share of the observations.
        return k >= 0 && set.values[k] == x ? set.counts[k] : 0;
      }
      // A continuous sample has no density of its own, so the height of the histogram bar over x
      // is given, which needs a valid range.
      if (!HistogramRangeValid(histogram)) return NotAvailableValue;
      const double minimum = histogram->minimum, maximum = histogram->maximum;
      const int bins = histogram->bins;
      if (x < minimum || x > maximum) return 0;
      // A bin includes its lower edge, and the maximum goes into the last bin. For a range 0 to 10
      // with 5 bins, x 4 falls in bin 2 and x 10 in bin 4.
      int bin = x == maximum ? bins - 1 : static_cast<int>(std::floor((x - minimum) * bins / (maximum - minimum)));
      // Rounding just below the maximum could give an index equal to bins.
      if (bin > bins - 1) bin = bins - 1;
      double width = (maximum - minimum) / bins;
      double lo = minimum + bin * width;
      double hi = lo + width;
      double pLo = InputProbability(set, lo, false);
      if (bin == 0) {
        int32_t k = FindPointIndex(set, lo);
        if (k >= 0 && set.values[k] == lo) pLo -= 1.0 / set.numSamples;
      }
      return (InputProbability(set, hi, false) - pLo) / width;
    }
    default: return NotAvailableValue;
  }
}

}  // namespace tailrix
