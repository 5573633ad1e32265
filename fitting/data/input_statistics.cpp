// The statistics pass of an input data set, by kind, and the statistics record it fills.
#include <cmath>

#include "input_data_set.h"
#include "library_binding.h"

namespace tailrix {
namespace {

// m3 and m4 are central moments already divided by the sample size or the curve's area. The
// variance must be set and positive beforehand, since both lines divide by it. The kurtosis is not
// reduced by 3, so a normal shape gives 3.
void SetShape(InputDataSet& set, double m3, double m4) {
  set.skewness = m3 / std::pow(set.variance, 1.5);
  set.kurtosis = m4 / (set.variance * set.variance);
}

// Expects the values in ascending order, since the two ends give minimum and maximum. For a
// discrete set n is the number of stored values, while N must be the sum of their counts.
int16_t SampleStatistics(InputDataSet& set) {
  const std::size_t n = set.values.size();
  const double N = set.numSamples;
  auto weight = [&](std::size_t i) { return set.discrete ? set.counts[i] : 1.0; };
  set.dataMin = set.values.front();
  set.dataMax = set.values.back();
  set.dataRange = set.dataMax - set.dataMin;
  // The negated test also stops a NaN range. A set of equal values ends here, before its zero
  // variance would become a divisor in SetShape.
  if (!(set.dataRange > 0)) return TAILRIX_DEGENERATE_DISTRIBUTION;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += weight(i) * set.values[i];
  set.mean = sum / N;
  if (set.discrete) {
    double q = InputQuantile(set, 0.5);
    // When the probability at q is one half, the two middle observations differ and the median
    // lies midway between them. Values 1 and 2 with counts 2 and 2 give N = 4, probability 0.5 at
    // q = 1 and the 0.75 quantile 2, so 1.5. Probabilities move in steps of 1/N, so a tenth of a
    // step absorbs only rounding.
    bool halfReachedAtQ = std::fabs(InputProbability(set, q, false) - 0.5) < 1 / (10 * N);
    set.median = halfReachedAtQ ? (q + InputQuantile(set, 0.5 + 1 / N)) / 2 : q;
  } else {
    set.median = n % 2 == 1 ? set.values[n / 2] : (set.values[n / 2 - 1] + set.values[n / 2]) / 2;
  }
  double s2 = 0, s3 = 0, s4 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double d = set.values[i] - set.mean;
    double d2 = d * d;
    s2 += weight(i) * d2;
    s3 += weight(i) * d2 * d;
    s4 += weight(i) * d2 * d2;
  }
  set.variance = s2 / N;
  set.stdDev = std::sqrt(set.variance);
  // Turns the divisor N of the variance into N - 1; for N = 5 the factor is sqrt(5/4), about
  // 1.118.
  set.sampleStdDev = set.stdDev * std::sqrt(N / (N - 1));
  SetShape(set, s3 / N, s4 / N);
  set.meanOfSquares = set.mean * set.mean + set.variance;
  if (set.discrete) {
    double best = 0;
    set.modeFlags = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (set.counts[i] > best) {
        set.mode = set.values[i];
        best = set.counts[i];
        // A new highest count cancels ties among lower ones: counts 3, 3, 5 set the flag at the
        // second value and clear it at the third.
        set.modeFlags &= ~kFlagNoUniqueValue;
      } else if (set.counts[i] == best) {
        set.modeFlags |= kFlagNoUniqueValue;
      }
    }
  } else {
    double mode = NotAvailableValue;
    int16_t status = LibrariesBound() ? ENGINE(VXK4_CalcDoubleArrayMode)(set.numSamples, set.values.data(), &mode) : 1;
    set.mode = status == 0 ? mode : NotAvailableValue;
    set.modeFlags = kFlagEstimated;
  }
  return 0;
}

int16_t DensityCurveStatistics(InputDataSet& set) {
  const auto& c = set.curve;
  const std::size_t n = c.size();
  std::size_t first = n, last = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (c[i].y > 0) {
      if (first == n) first = i;
      last = i;
    }
  }
  if (first == n) return TAILRIX_DEGENERATE_DISTRIBUTION;
  // The density is a straight line between points, so it already rises from the zero point before
  // the first positive one. With y = 0, 0, 2, 0 at x = 0, 1, 2, 3 the range is 1 to 3.
  set.dataMin = c[first > 0 ? first - 1 : 0].x;
  set.dataMax = c[last + 1 < n ? last + 1 : last].x;
  double best = -1e300;
  set.modeFlags = 0;
  for (const CurvePoint& point : c) {
    if (point.y > best) {
      set.mode = point.x;
      best = point.y;
      set.modeFlags &= ~kFlagNoUniqueValue;
    } else if (point.y == best) {
      set.modeFlags |= kFlagNoUniqueValue;
    }
  }
  set.median = InputQuantile(set, 0.5);
  double area = 0, m1 = 0;
  for (std::size_t i = 1; i < n; ++i) {
    double x0 = c[i - 1].x, x1 = c[i].x, y0 = c[i - 1].y, y1 = c[i].y;
    double s = (y1 - y0) / (x1 - x0);
    // On each segment the density is a + s * x, and x times that is integrated exactly. The later
    // division by area means the curve need not enclose an area of 1.
    double a = y0 - s * x0;
    area += (y0 + y1) * (x1 - x0) / 2;
    m1 += a * (x1 * x1 - x0 * x0) / 2 + s * (x1 * x1 * x1 - x0 * x0 * x0) / 3;
  }
  set.mean = m1 / area;
  double m2 = 0, m3 = 0, m4 = 0;
  for (std::size_t i = 1; i < n; ++i) {
    double x0 = c[i - 1].x, x1 = c[i].x, y0 = c[i - 1].y, y1 = c[i].y;
    double s = (y1 - y0) / (x1 - x0);
    double u0 = x0 - set.mean, u1 = x1 - set.mean;
    // The same line rewritten around the mean as b + s * u, so that the integrals of u^2, u^3 and
    // u^4 give central moments directly. This is why the mean needs its own earlier pass.
    double b = y0 - s * u0;
    auto p = [](double u, int k) { return std::pow(u, k); };
    m2 += b * (p(u1, 3) - p(u0, 3)) / 3 + s * (p(u1, 4) - p(u0, 4)) / 4;
    m3 += b * (p(u1, 4) - p(u0, 4)) / 4 + s * (p(u1, 5) - p(u0, 5)) / 5;
    m4 += b * (p(u1, 5) - p(u0, 5)) / 5 + s * (p(u1, 6) - p(u0, 6)) / 6;
  }
  set.variance = m2 / area;
  if (!(set.variance > 0)) return TAILRIX_DEGENERATE_DISTRIBUTION;
  set.stdDev = set.sampleStdDev = std::sqrt(set.variance);
  set.meanOfSquares = set.mean * set.mean + set.variance;
  SetShape(set, m3 / area, m4 / area);
  return 0;
}

int16_t CumulativeCurveStatistics(InputDataSet& set) {
  const auto& c = set.curve;
  const std::size_t n = c.size();
  const std::size_t lastIndex = n - 1;
  if (c[0].y > 0) {
    std::size_t j = 1;
    while (j < n && !(c[j].y > c[0].y)) ++j;
    if (j == n) return TAILRIX_INSUFFICIENT_DATA;
    // Extends the line through the first point and the next higher one down to probability 0: (10,
    // 0.2) and (12, 0.6) give 10 - 2 * 0.2 / 0.4 = 9.
    set.dataMin = c[0].x - (c[j].x - c[0].x) * c[0].y / (c[j].y - c[0].y);
    set.minExtrapolated = 1;
  } else {
    std::size_t j = 0;
    while (j + 1 < n && c[j + 1].y == 0) ++j;
    if (j == lastIndex) return TAILRIX_DEGENERATE_DISTRIBUTION;
    set.dataMin = c[j].x;
    set.minExtrapolated = 0;
  }
  if (c[lastIndex].y != 1) {
    auto j = static_cast<std::ptrdiff_t>(lastIndex) - 1;
    while (j >= 0 && !(c[j].y < c[lastIndex].y)) --j;
    if (j < 0) return TAILRIX_INSUFFICIENT_DATA;
    set.dataMax = c[lastIndex].x + (c[lastIndex].x - c[j].x) * (1 - c[lastIndex].y) / (c[lastIndex].y - c[j].y);
    set.maxExtrapolated = 1;
  } else {
    std::size_t j = 0;
    while (c[j].y != 1) ++j;
    if (j == 0) return TAILRIX_DEGENERATE_DISTRIBUTION;
    set.dataMax = c[j].x;
    set.maxExtrapolated = 0;
  }
  set.mode = NotAvailableValue;
  set.modeFlags = kFlagNoUniqueValue;
  set.median = InputQuantile(set, 0.5);

  // The integrals of x^k F(x) over [dataMin, dataMax], F linear on each segment.
  const double U = set.dataMax;
  double I[4] = {};
  auto addSegment = [&](double xa, double pa, double xb, double pb) {
    // Skips vertical steps, which add no area and would divide by zero, and flat stretches outside
    // the range: F is 0 below dataMin, and the moment formulas end at U.
    if (!(xb > xa) || xa < set.dataMin || xb > U) return;
    double s = (pb - pa) / (xb - xa);
    double cst = pa - s * xa;
    for (int k = 0; k < 4; ++k) {
      I[k] += cst * (std::pow(xb, k + 1) - std::pow(xa, k + 1)) / (k + 1) +
              s * (std::pow(xb, k + 2) - std::pow(xa, k + 2)) / (k + 2);
    }
  };
  if (set.minExtrapolated) addSegment(set.dataMin, 0, c[0].x, c[0].y);
  for (std::size_t i = 1; i < n; ++i) addSegment(c[i - 1].x, c[i - 1].y, c[i].x, c[i].y);
  if (set.maxExtrapolated) addSegment(c[lastIndex].x, c[lastIndex].y, U, 1);
  // Integration by parts: the k-th raw moment is U^k minus k times the integral of x^(k-1) F(x).
  // For F(x) = x on 0 to 1, I[0] = 1/2 and I[1] = 1/3, so the mean is 1/2, e2 is 1/3 and the
  // variance 1/12.
  double e1 = U - I[0], e2 = U * U - 2 * I[1], e3 = U * U * U - 3 * I[2], e4 = U * U * U * U - 4 * I[3];
  set.mean = e1;
  set.meanOfSquares = e2;
  set.variance = e2 - e1 * e1;
  if (!(set.variance > 0)) return TAILRIX_DEGENERATE_DISTRIBUTION;
  set.stdDev = set.sampleStdDev = std::sqrt(set.variance);
  SetShape(set, e3 - 3 * e1 * e2 + 2 * e1 * e1 * e1, e4 - 4 * e1 * e3 + 6 * e1 * e1 * e2 - 3 * e1 * e1 * e1 * e1);
  return 0;
}

}  // namespace

int16_t ComputeInputStatistics(InputDataSet& set) {
  // Data read from a file carry no promise of any size: an empty set has no statistics.
  if (set.dataType != SampledValues && set.dataType != DensityCurve && set.dataType != CumulativeCurve) {
    return TAILRIX_INVALID_INPUT_DATA_TYPE;
  }
  if (set.numPoints < 1) return TAILRIX_INSUFFICIENT_DATA;
  switch (set.dataType) {
    case SampledValues: return SampleStatistics(set);
    case DensityCurve: return DensityCurveStatistics(set);
    case CumulativeCurve: return CumulativeCurveStatistics(set);
    default: return TAILRIX_INVALID_INPUT_DATA_TYPE;
  }
}

void FillInputStats(const InputDataSet& set, DistStatsRecord& record) {
  int16_t e = set.minExtrapolated || set.maxExtrapolated ? kFlagEstimated : kFlagExact;
  SetStat(record, 0, set.mean, e);
  SetStat(record, 1, set.variance, e);
  SetStat(record, 2, set.skewness, e);
  SetStat(record, 3, set.kurtosis, e);
  SetStat(record, 4, set.mode, set.modeFlags);
  SetStat(record, 5, set.median, e);
  SetStat(record, 6, std::floor(set.mean + 0.5), e);
  // For samples this is the deviation with divisor N - 1, so its square is not the variance in
  // slot 1.
  SetStat(record, 7, set.sampleStdDev, e);
  SetStat(record, 8, set.dataMin, set.minExtrapolated);
  SetStat(record, 9, set.dataMax, set.maxExtrapolated);
  SetStat(record, 10, set.dataMin, set.minExtrapolated);
  SetStat(record, 11, set.dataMax, set.maxExtrapolated);
}

}  // namespace tailrix
