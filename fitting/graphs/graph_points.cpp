/*
 * Turns a distribution, a data set or the two together into at most 500 points for a graph. An
 * exported call passes its record through Validate, which resolves the handles, and a builder then
 * fills the same record, choosing its method by curve type, drawing style and kind of data.
 * Difference graphs reuse the builders for the distribution and the data and subtract one from the
 * other, so both must yield matching x values. P-P and Q-Q graphs have their own builders, whose
 * smooth style shares its conversions with the single-value exports at the end.
 */
#include "graph_points.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>

#include "handles.h"
#include "numerics.h"

namespace tailrix {

// The record's layout is pinned byte by byte: 56 bytes of header with 4-byte handles, then 500
// points of 16 bytes, 8056 in total. A field added or widened stops the build here.
static_assert(sizeof(GraphPointRecord) == 8056);
static_assert(offsetof(GraphPointRecord, histogram) == 24);
static_assert(offsetof(GraphPointRecord, input) == 44);
static_assert(offsetof(GraphPointRecord, distribution) == 48);
static_assert(offsetof(GraphPointRecord, numGraphPoints) == 52);
static_assert(offsetof(GraphPointRecord, points) == 56);

namespace {

enum CurveType { kDensity = 0, kAscending = 1, kDescending = 2 };

// The points of one record: adding stops at 500.
class Points {
 public:
  // Building a Points empties the record, so points still needed have to be copied elsewhere
  // first. Since the count lives in the record, a second Points on the same record starts it over
  // too.
  explicit Points(GraphPointRecord& record) : record_(record) { record_.numGraphPoints = 0; }
  void Add(double x, double y) {
    if (record_.numGraphPoints < kMaxGraphPoints) record_.points[record_.numGraphPoints++] = GraphPoint{x, y};
  }
  bool Empty() const { return record_.numGraphPoints == 0; }
  // Needs at least one point; callers test Empty first.
  GraphPoint& Last() { return record_.points[record_.numGraphPoints - 1]; }
  int Count() const { return record_.numGraphPoints; }

 private:
  GraphPointRecord& record_;
};

bool Accepts(int32_t style, std::initializer_list<int32_t> styles) {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// Spreads n points evenly with both ends of the domain included, so n must be at least 2.
double GridX(const GraphPointRecord& r, int i, int n) {
  return r.domainMin + i * (r.domainMax - r.domainMin) / (n - 1);
}

int16_t CheckHistogramRange(const GraphPointRecord* r) {
  if (r == nullptr) return TAILRIX_INVALID_POINTER;
  // Written as a negation so that a NaN limit is refused too.
  if (!(r->histogram.minimum < r->histogram.maximum)) return TAILRIX_INVALID_HISTOGRAM_RANGE;
  if (r->histogram.bins < 2 || r->histogram.bins > 200) return TAILRIX_INVALID_HISTOGRAM_BINS;
  return 0;
}

// The first and last bin a domain covers; false when the domain lies beside the histogram.
bool CoveredBins(const GraphPointRecord& r, int& first, int& last) {
  first = HistogramBinIndex(r.histogram, r.domainMin);
  last = HistogramBinIndex(r.histogram, r.domainMax);
  // -2 for the domain's start means it lies wholly above the histogram, -1 for its end wholly
  // below. A domain that sticks out on one side is cut to the bins: for 5 bins over 0 to 10, the
  // domain -3 to 5 covers bins 0 to 2.
  if (first == -2 || last == -1) return false;
  if (first == -1) first = 0;
  if (last == -2) last = r.histogram.bins - 1;
  return true;
}

double BinWidth(const HistogramRange& h) { return (h.maximum - h.minimum) / h.bins; }

// The value of a distribution curve at x in the record's curve type.
int16_t Fitted(const DistObject& dist, int32_t curveType, double x, double& y) {
  int16_t status = dist.Evaluate(curveType == kDensity ? kModeDensity : kModeCumulative, x, y);
  if (status == 0 && curveType == kDescending) y = 1 - y;
  return status;
}

// Validation shared by the point exports.
struct Needs {
  // checkedDistribution may be set only together with distribution, because Validate then calls
  // Check without another null test.
  bool input, distribution, checkedDistribution;
};

int16_t Validate(const GraphPointRecord* r, Needs needs, InputDataSet*& input, DistObject*& dist) {
  // Every point is checked for a floating-point fault: a status left by earlier work must not drop one.
  ResetFloatingPoint();
  if (r == nullptr) return TAILRIX_INVALID_POINTER;
  // Both handles are looked up whether needed or not, so a caller that does not require one can
  // still receive null for it.
  input = InputOfHandle(r->input);
  dist = DistributionOfHandle(r->distribution);
  if ((needs.input && input == nullptr) || (needs.distribution && dist == nullptr)) return TAILRIX_INVALID_POINTER;
  if (!(r->domainMin < r->domainMax)) return TAILRIX_INVALID_GRAPH_DOMAIN;
  if (r->curveType < 0 || r->curveType > 2) return TAILRIX_INVALID_CURVE_TYPE;
  if (needs.checkedDistribution && dist->Check(NotAvailableValue) != 0) return TAILRIX_INVALID_DISTRIBUTION;
  return 0;
}

// The styles a data set can be drawn in. A difference of continuous sample data has its own sets,
// because its style also has to suit the distribution's points.
bool SampleStyleAccepted(const InputDataSet& input, int32_t type, int32_t style, bool difference) {
  if (input.IsCurve()) return Accepts(style, {3, 7, 11});
  if (input.discrete) return type == kDensity ? Accepts(style, {1, 6, 10, 14}) : Accepts(style, {1, 5, 9, 13});
  if (difference) return type == kDensity ? Accepts(style, {2, 4, 7, 11}) : Accepts(style, {3, 7, 11});
  return type == kDensity ? Accepts(style, {2, 4, 8, 12}) : Accepts(style, {3, 5, 9, 13});
}

// Declared ahead because DistributionPoints takes its x values from the data in style 3.
int16_t InputPoints(GraphPointRecord& r, const InputDataSet& input);

int16_t DistributionPoints(GraphPointRecord& r, const DistObject& dist, const InputDataSet* input) {
  const int32_t type = r.curveType, style = r.drawingStyle;
  Points points(r);
  if (dist.IdIsDiscrete()) {
    if (!(type == kDensity ? Accepts(style, {1, 6, 10, 14}) : Accepts(style, {1, 5, 9, 13}))) {
      return TAILRIX_INVALID_DRAWING_STYLE;
    }
    // For these ids the density is evaluated at the values in the table, which need not be whole
    // numbers. Each value within reach goes to the nearest of 500 grid places, and where several
    // share a place the highest density stays. With a step of 1 from 0, the value 3.4 goes to
    // place 3.
    if (type == kDensity && (dist.id == 7 || dist.id == 8)) {
      double grid[kMaxGraphPoints] = {};
      const double step = (r.domainMax - r.domainMin) / (kMaxGraphPoints - 1);
      for (double v : dist.tables[0]) {
        double y = dist.Density(v);
        if (y == NotAvailableValue) continue;
        double index = std::floor((v - r.domainMin) / step + 0.5);
        if (index >= 0 && index < kMaxGraphPoints && y > grid[static_cast<int>(index)])
          grid[static_cast<int>(index)] = y;
      }
      for (int i = 0; i < kMaxGraphPoints; ++i) {
        // Zero marks a place that no value reached.
        if (grid[i] != 0) points.Add(GridX(r, i, kMaxGraphPoints), grid[i]);
      }
      return 0;
    }
    // From here on the points are whole numbers, with the domain widened outwards to the nearest
    // ones.
    const double lo = std::floor(r.domainMin), hi = std::ceil(r.domainMax);
    if (hi < lo) return TAILRIX_INVALID_GRAPH_DOMAIN;
    auto value = [&](double k, double& y) {
      return dist.Evaluate(type == kDensity ? kModeDensity : kModeCumulative, k, y) == 0;
    };
    auto add = [&](double k, double y) { points.Add(k, type == kDescending ? 1 - y : y); };
    if (hi - lo + 1 <= kMaxGraphPoints) {
      // Counted apart from k: far from 0 a step of 1 may not change a double.
      for (int i = 0; i <= static_cast<int>(hi - lo); ++i) {
        double k = lo + i, y = 0;
        if (value(k, y)) add(k, y);
      }
      return 0;
    }
    const double step = (hi - lo) * 0.002;
    // Too many whole numbers for a point each, so the range is cut into 500 slices and at most
    // five numbers are tried per slice: a slice 100 wide gets a stride of 21 and tries, from 0,
    // the numbers 0, 21, 42, 63 and 84.
    const double stride = 1 + std::floor(step / 5);
    for (int i = 0; i < kMaxGraphPoints; ++i) {
      const double from = lo + i * step;
      bool found = false;
      double bestK = 0, bestY = 0;
      for (double k = std::ceil(from); k <= std::floor(from + step); k += stride) {
        double y = 0;
        // The number with the highest value stands for its slice, so a peak among those tried is
        // kept. The comparison uses the value before a descending curve is turned over in add.
        if (value(k, y) && (!found || y > bestY)) {
          found = true;
          bestK = k;
          bestY = y;
        }
        if (k + stride == k) break;  // whole numbers so large that the stride no longer moves k
      }
      if (found) add(bestK, bestY);
    }
    return 0;
  }

  if (!(type == kDensity ? Accepts(style, {2, 4, 7, 11}) : Accepts(style, {1, 3, 7, 11}))) {
    return TAILRIX_INVALID_DRAWING_STYLE;
  }
  if (style == 7 || style == 11 || style == 1) {
    // Style 1 gets by with 20 points; the two line styles use the full 500. An x at which the
    // curve cannot be evaluated is left out.
    const int n = style == 1 ? 20 : kMaxGraphPoints;
    for (int i = 0; i < n; ++i) {
      double x = GridX(r, i, n), y = 0;
      if (Fitted(dist, type, x, y) == 0) points.Add(x, y);
    }
    return 0;
  }
  if (style == 3) {
    if (input == nullptr) return TAILRIX_INVALID_POINTER;
    // The data supply the x values and the fitted curve replaces each y. InputPoints checks the
    // style against the data as well, so a discrete sample is refused here.
    if (int16_t status = InputPoints(r, *input)) return status;
    for (int i = 0; i < r.numGraphPoints; ++i) {
      if (int16_t status = Fitted(dist, type, r.points[i].x, r.points[i].y)) return status;
    }
    return 0;
  }
  if (int16_t status = CheckHistogramRange(&r)) return status;
  int first = 0, last = 0;
  if (!CoveredBins(r, first, last)) return 0;
  const double w = BinWidth(r.histogram);
  for (int b = first; b <= last; ++b) {
    double low = r.histogram.minimum + b * w;
    double p0 = 0, p1 = 0;
    // A bar shows the average density over its bin, the rise of the cumulative curve divided by
    // the width: 0.3 to 0.5 over a width of 2 gives 0.1. An error ends the graph instead of
    // skipping the bin, since DifferencePoints subtracts the data's bars one by one.
    if (dist.Evaluate(kModeCumulative, low, p0) != 0 || dist.Evaluate(kModeCumulative, low + w, p1) != 0) {
      return TAILRIX_PDF_ERROR;
    }
    points.Add(low + w / 2, std::max(p1 - p0, 0.0) / w);
  }
  return 0;
}

// A density becomes histogram bars; a cumulative curve becomes the sample's staircase, reduced to
// what 500 points can show.
int16_t ContinuousSamplePoints(GraphPointRecord& r, const InputDataSet& input) {
  Points points(r);
  const double N = input.numSamples;
  if (r.curveType == kDensity) {
    if (int16_t status = CheckHistogramRange(&r)) return status;
    // A domain that begins exactly at the histogram's maximum gets no bar here, although
    // CoveredBins would count the last bin.
    if (r.domainMin >= r.histogram.maximum || r.domainMax < r.histogram.minimum) return 0;
    int first = 0, last = 0;
    if (!CoveredBins(r, first, last)) return 0;
    const double w = BinWidth(r.histogram), f = 1 / (N * w);
    int32_t previous = 0;
    for (int b = first; b <= last; ++b) {
      double low = r.histogram.minimum + b * w;
      int32_t count = CountAtOrBelow(input, low + w);
      if (count < 0) return TAILRIX_UNKNOWN_ERROR;
      // Dividing by N * w makes the area of a bar the share of its values: 10 more values out of
      // 100 over a width of 0.5 give a height of 0.2.
      points.Add(low + w / 2, (count - previous) * f);
      previous = count;
    }
    return 0;
  }
  const double span = r.domainMax - r.domainMin, step = span / 499;
  auto share = [&](int32_t c) { return r.curveType == kDescending ? 1 - c / N : c / N; };
  if (Accepts(r.drawingStyle, {5, 9, 13})) {
    int32_t c = CountAtOrBelow(input, r.domainMin);
    if (c < 0) return TAILRIX_UNKNOWN_ERROR;
    // A point half a span to the left of the domain lets the staircase enter the picture at its
    // proper height.
    points.Add(r.domainMin - span / 2, share(c));
  }
  // No count equals -1, so the first x always gives a point.
  int32_t previous = -1;
  for (double x = r.domainMin; x <= r.domainMax && previous < input.numSamples && points.Count() < kMaxGraphPoints;
       x += step) {
    int32_t c = CountAtOrBelow(input, x);
    if (c < 0) return TAILRIX_UNKNOWN_ERROR;
    // Nothing new since the last point, so x jumps to the next data value, which sits at index c
    // because the values are in ascending order. Values 1, 5 and 9 over 0 to 10 thus give four
    // points, at 0, 1, 5 and 9, instead of 500. A jump can end beyond the domain, and that point
    // is still added.
    if (c == previous) {
      if (c >= input.numPoints) break;
      x = input.values[c];
      c += 1;
    }
    points.Add(x, share(c));
    previous = c;
  }
  return 0;
}

int16_t DiscreteSamplePoints(GraphPointRecord& r, const InputDataSet& input) {
  Points points(r);
  if (input.dataMax < r.domainMin || input.dataMin > r.domainMax) return 0;
  const double N = input.numSamples, span = r.domainMax - r.domainMin, gap = span / 499;
  const int32_t type = r.curveType;
  std::size_t i = 0;
  // The cumulative count at the last value before the domain, from which the lead-in point takes
  // its height.
  double below = 0;
  while (i < input.values.size() && input.values[i] < r.domainMin) below = input.cumulative[i++];
  if (type != kDensity && r.drawingStyle != 1) {
    points.Add(r.domainMin - span / 2, type == kDescending ? 1 - below / N : below / N);
  }
  for (; i < input.values.size() && input.values[i] <= r.domainMax; ++i) {
    double v = input.values[i];
    double y = type == kDensity     ? input.counts[i] / N
               : type == kAscending ? input.cumulative[i] / N
                                    : 1 - input.cumulative[i] / N;
    // Values closer together than one 499th of the domain share a point. For a density the highest
    // of them is kept, so peaks survive; for a cumulative curve the latest is kept, so the height
    // stays right for what follows.
    if (points.Empty() || v > points.Last().x + gap) {
      points.Add(v, y);
    } else if (type != kDensity || y > points.Last().y) {
      points.Last() = GraphPoint{v, y};
    }
  }
  return 0;
}

// The index of the last curve point before x (0 when none), and of the first at or after x (the last when
// none).
int32_t PointBefore(const InputDataSet& input, double x) {
  int32_t i = 0;
  while (i + 1 < input.numPoints && input.curve[i + 1].x < x) ++i;
  return input.curve[i].x < x ? i : 0;
}
int32_t PointAtOrAfter(const InputDataSet& input, double x) {
  int32_t i = 0;
  while (i + 1 < input.numPoints && input.curve[i].x < x) ++i;
  return i;
}

// Handles data given as a curve. Density data hold heights in the points and running totals in
// cumulative, while for cumulative data the points themselves are the curve and a density is
// derived from them.
int16_t CurvePoints(GraphPointRecord& r, const InputDataSet& input) {
  Points points(r);
  if (input.dataMax < r.domainMin || input.dataMin > r.domainMax) return 0;
  const double span = r.domainMax - r.domainMin;
  const int32_t type = r.curveType, style = r.drawingStyle;
  const auto& c = input.curve;
  // One point beyond each edge is included where there is one, so that the line runs to the edges
  // of the picture.
  const int32_t first = PointBefore(input, r.domainMin), last = PointAtOrAfter(input, r.domainMax);
  auto flip = [&](double y) { return type == kDescending ? 1 - y : y; };
  if (input.dataType == DensityCurve) {
    if (type == kDensity) {
      // This gap allows at most 497 points inside the domain, so that one beyond each edge and the
      // closing zero still fit into 500.
      const double gap = span / 497;
      // Style 7 brings the outline down to zero where the data begin and end, provided that end is
      // among the points drawn.
      if (style == 7 && c[0].x >= r.domainMin) points.Add(input.dataMin, 0);
      for (int32_t i = first; i <= last; ++i) {
        if (points.Empty() || c[i].x > points.Last().x + gap) points.Add(c[i].x, c[i].y);
      }
      if (style == 7 && last == input.numPoints - 1) points.Add(c[last].x, 0);
    } else if (style == 3) {
      const double gap = span / 499;
      for (int32_t i = first; i <= last; ++i) {
        // Points that lie too close replace the one before, so the running total shown is the
        // latest.
        if (!points.Empty() && c[i].x - points.Last().x < gap)
          points.Last() = GraphPoint{c[i].x, flip(input.cumulative[i])};
        else
          points.Add(c[i].x, flip(input.cumulative[i]));
      }
    } else {
      for (int i = 0; i < kMaxGraphPoints; ++i) {
        double x = GridX(r, i, kMaxGraphPoints);
        points.Add(x, flip(InputProbability(input, x, false)));
      }
    }
    return 0;
  }
  if (type == kDensity) {
    if (style == 3) {
      const double gap = span / 499;
      // A density belongs to the stretch between two curve points, so it is taken at the middle,
      // and the loop stops one short because it reads i + 1.
      for (int32_t i = first; i < last; ++i) {
        double middle = (c[i].x + c[i + 1].x) / 2;
        if (points.Empty() || middle > points.Last().x + gap) points.Add(middle, InputDensity(input, middle, nullptr));
      }
    } else {
      for (int i = 0; i < kMaxGraphPoints; ++i) {
        double x = GridX(r, i, kMaxGraphPoints);
        points.Add(x, InputDensity(input, x, nullptr));
      }
    }
    return 0;
  }
  // A wider gap than elsewhere in this method leaves room for the points added at the ends below.
  const double gap = span / 495;
  // Outside the data the curve is flat, at 0 before and 1 after, and is drawn half a span past the
  // domain; flip exchanges the two for a descending curve.
  if (r.domainMin < input.dataMin) points.Add(r.domainMin - span / 2, flip(0));
  if (style != 3 && input.minExtrapolated && r.domainMin < c[0].x) points.Add(input.dataMin, flip(0));
  for (int32_t i = first; i <= last; ++i) {
    if (points.Empty() || c[i].x > points.Last().x + gap) points.Add(c[i].x, flip(c[i].y));
  }
  if (style != 3 && input.maxExtrapolated && c[input.numPoints - 1].x < r.domainMax) points.Add(input.dataMax, flip(1));
  if (input.dataMax < r.domainMax) points.Add(r.domainMax + span / 2, flip(1));
  return 0;
}

int16_t InputPoints(GraphPointRecord& r, const InputDataSet& input) {
  if (!input.IsSample() && !input.IsCurve()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (!SampleStyleAccepted(input, r.curveType, r.drawingStyle, false)) return TAILRIX_INVALID_DRAWING_STYLE;
  if (input.IsCurve()) return CurvePoints(r, input);
  return input.discrete ? DiscreteSamplePoints(r, input) : ContinuousSamplePoints(r, input);
}

// The plotting position of a sample's value by its index: (r - 0.5) / N.
double Position(const InputDataSet& input, int32_t index) {
  // For discrete data an index stands for a value that may occur many times, so its cumulative
  // count takes the place of the rank.
  double order = input.discrete ? input.cumulative[index] : index + 1;
  return (order - 0.5) / input.numSamples;
}

// The run of values equal to values[k]: lo the highest index below it with another value (or 0), hi the
// last index of the run.
void Run(const InputDataSet& input, int32_t k, int32_t& lo, int32_t& hi) {
  // The pair spans one whole step of the staircase: for the values 1, 3, 3, 3, 5 and k = 2, lo is
  // 0 and hi is 3. Interpolating between those two avoids a zero distance inside the run of equal
  // values.
  lo = k;
  while (lo > 0 && input.values[lo] == input.values[k]) --lo;
  hi = k;
  while (hi + 1 < input.numPoints && input.values[hi + 1] == input.values[k]) ++hi;
}

// The result is the fitted curve minus the data. Where the two builders can give the same x
// values, one fills the record and the other is subtracted in place; a scratch copy is used where
// both sets of points are needed at once.
int16_t DifferencePoints(GraphPointRecord& r, const InputDataSet& input, const DistObject& dist) {
  if (!input.IsSample() && !input.IsCurve()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (!SampleStyleAccepted(input, r.curveType, r.drawingStyle, true)) return TAILRIX_INVALID_DRAWING_STYLE;
  const int32_t type = r.curveType, style = r.drawingStyle;
  if (input.IsCurve()) {
    if (style == 3) {
      // The data's points go into a copy because Points empties r and because an x without a
      // fitted value is dropped, which moves later points forward.
      auto scratch = std::make_unique<GraphPointRecord>(r);
      if (int16_t status = InputPoints(*scratch, input)) return status;
      Points points(r);
      for (int i = 0; i < scratch->numGraphPoints; ++i) {
        double x = scratch->points[i].x, y = 0;
        if (Fitted(dist, type, x, y) == 0) points.Add(x, y - scratch->points[i].y);
      }
      return 0;
    }
    Points points(r);
    for (int i = 0; i < kMaxGraphPoints; ++i) {
      double x = GridX(r, i, kMaxGraphPoints), fitted = 0;
      if (dist.Evaluate(type == kDensity ? kModeDensity : kModeCumulative, x, fitted) != 0) continue;
      double data = type == kDensity ? InputDensity(input, x, nullptr) : InputProbability(input, x, false);
      // For a descending curve, (1 - fitted) - (1 - data) comes to data - fitted.
      points.Add(x, type == kDescending ? data - fitted : fitted - data);
    }
    return 0;
  }
  const double N = input.numSamples;
  if (input.discrete) {
    if (int16_t status = DistributionPoints(r, dist, &input)) return status;
    for (int i = 0; i < r.numGraphPoints; ++i) {
      double x = r.points[i].x;
      int32_t count = CountAtOrBelow(input, x);
      if (count < 0) return TAILRIX_UNKNOWN_ERROR;
      // The density of discrete data is divided by N to become a share, comparable with the
      // distribution's probability.
      double data = type == kDensity     ? InputDensity(input, x, nullptr) / N
                    : type == kAscending ? count / N
                                         : 1 - count / N;
      r.points[i].y -= data;
    }
    return 0;
  }
  if (type == kDensity) {
    auto scratch = std::make_unique<GraphPointRecord>(r);
    if (style == 2 || style == 4) {
      if (int16_t status = InputPoints(*scratch, input)) return status;
      // This has to come before the counts are compared: with a domain starting exactly at the
      // histogram's maximum the data give no bar, but the distribution gives one.
      if (scratch->numGraphPoints == 0) {
        r.numGraphPoints = 0;
        return 0;
      }
      if (int16_t status = DistributionPoints(r, dist, &input)) return status;
      if (r.numGraphPoints != scratch->numGraphPoints) return TAILRIX_PDF_ERROR;
      for (int i = 0; i < r.numGraphPoints; ++i) r.points[i].y -= scratch->points[i].y;
      return 0;
    }
    // The line styles need the height of the whole histogram. Style 4 over an unbounded domain
    // makes InputPoints produce a bar for every bin, so that a bin's number is also the index of
    // its point.
    scratch->drawingStyle = 4;
    scratch->domainMin = MinusInfinityValue;
    scratch->domainMax = PlusInfinityValue;
    if (int16_t status = InputPoints(*scratch, input)) return status;
    if (scratch->numGraphPoints == 0) return TAILRIX_UNKNOWN_ERROR;
    Points points(r);
    for (int i = 0; i < kMaxGraphPoints; ++i) {
      double x = GridX(r, i, kMaxGraphPoints);
      double d = dist.Density(x);
      if (d == NotAvailableValue) continue;
      int bin = HistogramBinIndex(r.histogram, x);
      // Outside the histogram the data count as zero and the fitted density stands alone.
      points.Add(x, bin >= 0 && bin < scratch->numGraphPoints ? d - scratch->points[bin].y : d);
    }
    return 0;
  }
  if (style == 3) {
    if (int16_t status = InputPoints(r, input)) return status;
    for (int i = 0; i < r.numGraphPoints; ++i) {
      double fitted = 0;
      if (int16_t status = Fitted(dist, type, r.points[i].x, fitted)) return status;
      r.points[i].y = fitted - r.points[i].y;
    }
    return 0;
  }
  if (int16_t status = DistributionPoints(r, dist, &input)) return status;
  for (int i = 0; i < r.numGraphPoints; ++i) {
    int32_t count = CountAtOrBelow(input, r.points[i].x);
    if (count < 0) return TAILRIX_UNKNOWN_ERROR;
    r.points[i].y -= type == kDescending ? 1 - count / N : count / N;
  }
  return 0;
}

// Plots the fitted probability against the sample's own, so the domain is a range of
// probabilities. Style 1 draws the data values, style 7 a curve interpolated between them.
int16_t ProbabilityPlotPoints(GraphPointRecord& r, const InputDataSet& input, const DistObject& dist) {
  if (!input.IsSample()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (!Accepts(r.drawingStyle, {1, 7})) return TAILRIX_INVALID_DRAWING_STYLE;
  Points points(r);
  const double N = input.numSamples;
  if (r.drawingStyle == 1) {
    // Up to 500 values are drawn without thinning; above that, points must lie more than a 499th
    // of the domain apart.
    const double gap = input.numPoints <= kMaxGraphPoints ? 0 : (r.domainMax - r.domainMin) / 499;
    bool kept = false;
    double lastP = 0;
    for (int32_t i = 0; i < input.numPoints; ++i) {
      if (i > 0 && input.values[i] == input.values[i - 1]) continue;
      double v = input.values[i];
      double p = InputProbability(input, v, false);
      if (p == NotAvailableValue) return TAILRIX_UNKNOWN_ERROR;
      // Half a step is taken off, so that a value sits at the middle of its rise: with N 20 and a
      // share of 0.25 it is placed at 0.225.
      p -= 0.5 / N;
      // kept tells a real last point from the initial lastP of 0, which would otherwise turn away
      // a first p of 0. lastP moves on only when a point is added.
      if ((kept && p <= lastP + gap) || p < r.domainMin || p > r.domainMax) continue;
      double fitted = dist.Cumulative(v);
      if (fitted == NotAvailableValue) continue;
      points.Add(p, fitted);
      kept = true;
      lastP = p;
    }
    return 0;
  }
  const double low = std::max(r.domainMin, 0.0), high = std::min(r.domainMax, 1.0);
  for (int i = 0; i < kMaxGraphPoints; ++i) {
    double p = low + i * (high - low) / (kMaxGraphPoints - 1);
    double y = PInputToPFit(input, dist, p);
    if (y != NotAvailableValue) points.Add(p, y);
  }
  return 0;
}

// Plots fitted quantiles against data values. Discrete samples are refused, unlike in the P-P
// graph.
int16_t QuantilePlotPoints(GraphPointRecord& r, const InputDataSet& input, const DistObject& dist) {
  if (!input.IsSample() || input.discrete) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (!Accepts(r.drawingStyle, {1, 7})) return TAILRIX_INVALID_DRAWING_STYLE;
  Points points(r);
  const double N = input.numSamples;
  if (r.drawingStyle == 1) {
    const double gap = N < kMaxGraphPoints ? 0 : (r.domainMax - r.domainMin) / 499;
    bool kept = false;
    double lastV = 0;
    for (double v : input.values) {
      // Equal values fail this test even with a gap of 0, so a repeated value gives one point.
      // kept matters for negative data, which would never exceed the initial lastV of 0.
      if (kept && !(v > lastV + gap)) continue;
      double p = InputProbability(input, v, false);
      if (p == NotAvailableValue) return TAILRIX_UNKNOWN_ERROR;
      // The half step keeps the largest value's probability at 1 - 0.5 / N; at 1 an unbounded
      // distribution has no finite quantile.
      double q = dist.Inverse(p - 0.5 / N);
      if (q == NotAvailableValue) continue;
      points.Add(v, q);
      kept = true;
      lastV = v;
    }
    return 0;
  }
  // QInputToQFit refuses values outside the data, so the grid is laid over the part of the domain
  // that the data cover.
  const double low = std::max(r.domainMin, input.dataMin), high = std::min(r.domainMax, input.dataMax);
  for (int i = 0; i < kMaxGraphPoints; ++i) {
    double x = low + i * (high - low) / (kMaxGraphPoints - 1);
    double y = QInputToQFit(input, dist, x);
    if (y != NotAvailableValue) points.Add(x, y);
  }
  return 0;
}

}  // namespace

// Bins include their lower edge, and the last one includes the maximum too. For 5 bins over 0 to
// 10, 4 falls in bin 2 and 10 in bin 4. The two negative results tell below from above, which
// CoveredBins relies on.
int HistogramBinIndex(const HistogramRange& range, double x) {
  if (x < range.minimum) return -1;
  if (x > range.maximum) return -2;
  if (x == range.maximum) return range.bins - 1;
  int bin = static_cast<int>(std::floor((x - range.minimum) * range.bins / (range.maximum - range.minimum)));
  // Rounding just under the maximum could otherwise give an index one past the last bin.
  return std::min(bin, range.bins - 1);
}

// Finds the step of the sample that p falls in and interpolates the fitted probabilities at its
// two ends. For the continuous sample 1, 3, 3, 3, 5, the step to 3 runs from position 0.1 to 0.7,
// so p = 0.4 gives the middle of the two fitted values.
double PInputToPFit(const InputDataSet& input, const DistObject& dist, double p) {
  if (!input.IsSample() || !(p >= 0 && p <= 1)) return NotAvailableValue;
  int32_t k = DiscreteQuantileIndex(input, p + 0.5 / input.numSamples);
  if (k < 1 || k > input.numPoints - 1) return NotAvailableValue;
  int32_t lo = 0, hi = 0;
  Run(input, k, lo, hi);
  double f0 = dist.Cumulative(input.values[lo]), f1 = dist.Cumulative(input.values[hi]);
  if (f0 == NotAvailableValue || f1 == NotAvailableValue) return NotAvailableValue;
  return InterpolateLinear(p, Position(input, lo), f0, Position(input, hi), f1);
}

// The way back: p is turned into a data value by the fitted distribution, and the plotting
// positions of the neighbouring values are interpolated by their fitted probabilities.
double PFitToPInput(const InputDataSet& input, const DistObject& dist, double p) {
  if (!input.IsSample() || !(p >= 0 && p <= 1)) return NotAvailableValue;
  double x = dist.Inverse(p);
  if (x == NotAvailableValue) return NotAvailableValue;
  int32_t k = FindPointIndex(input, x);
  if (k < 1 || k > input.numPoints - 1) return NotAvailableValue;
  double f0 = dist.Cumulative(input.values[k - 1]), f1 = dist.Cumulative(input.values[k]);
  if (f0 == NotAvailableValue || f1 == NotAvailableValue) return NotAvailableValue;
  return InterpolateLinear(p, f0, Position(input, k - 1), f1, Position(input, k));
}

double QInputToQFit(const InputDataSet& input, const DistObject& dist, double x) {
  if (!input.IsSample() || !(x >= input.dataMin && x <= input.dataMax)) return NotAvailableValue;
  const double N = input.numSamples;
  int32_t k = FindPointIndex(input, x);
  if (k < 0) return NotAvailableValue;
  int32_t lo = 0, hi = 0;
  Run(input, k, lo, hi);
  // The ends are answered directly. If all values are equal, or the first value stands alone, both
  // interpolation points have the same x and there is no distance to interpolate over.
  if (hi == input.numPoints - 1 && input.values[hi] == x) return dist.Inverse(1 - 0.5 / N);
  if (hi == 0 && input.values[0] == x) return dist.Inverse(0.5 / N);
  double q0 = dist.Inverse((lo + 0.5) / N), q1 = dist.Inverse((hi + 0.5) / N);
  if (q0 == NotAvailableValue || q1 == NotAvailableValue) return NotAvailableValue;
  return InterpolateLinear(x, input.values[lo], q0, input.values[hi], q1);
}

double QFitToQInput(const InputDataSet& input, const DistObject& dist, double y) {
  double fitted = dist.Cumulative(y);
  if (fitted == NotAvailableValue || input.numSamples < 1) return NotAvailableValue;
  // Adds the half step that the plot takes off. With N 10, a fitted probability of 0.97 becomes
  // 1.02 and has no counterpart in the data.
  double p = fitted + 0.5 / input.numSamples;
  if (p <= 0 || p >= 1) return NotAvailableValue;
  return InputQuantile(input, p);
}

}  // namespace tailrix

using namespace tailrix;

// The data set is optional here, and DistributionPoints asks for it only in style 3. The
// distribution is not run through Check first, unlike in the calls that compare it with data.
int16_t DistGraph(GraphPointRecord* record) {
  InputDataSet* input = nullptr;
  DistObject* dist = nullptr;
  int16_t status = Validate(record, {false, true, false}, input, dist);
  if (status == 0) status = DistributionPoints(*record, *dist, input);
  // Evaluating a curve at extreme x can leave a floating-point status behind; it is cleared so
  // that the caller's later work does not meet it.
  ResetFloatingPoint();
  return status;
}

int16_t GraphInput(GraphPointRecord* record) {
  InputDataSet* input = nullptr;
  DistObject* dist = nullptr;
  if (int16_t status = Validate(record, {true, false, false}, input, dist)) return status;
  return InputPoints(*record, *input);
}

// Both handles are required and the distribution must pass Check before points are made. As in the
// other exports, a non-zero status can leave the record partly filled.
int16_t GraphDifference(GraphPointRecord* record) {
  InputDataSet* input = nullptr;
  DistObject* dist = nullptr;
  if (int16_t status = Validate(record, {true, true, true}, input, dist)) return status;
  return DifferencePoints(*record, *input, *dist);
}

int16_t GraphPP(GraphPointRecord* record) {
  InputDataSet* input = nullptr;
  DistObject* dist = nullptr;
  if (int16_t status = Validate(record, {true, true, true}, input, dist)) return status;
  return ProbabilityPlotPoints(*record, *input, *dist);
}

int16_t GraphQQ(GraphPointRecord* record) {
  InputDataSet* input = nullptr;
  DistObject* dist = nullptr;
  if (int16_t status = Validate(record, {true, true, true}, input, dist)) return status;
  return QuantilePlotPoints(*record, *input, *dist);
}

namespace {
// Resolves both handles for the four single-value conversions below. A handle that leads to
// nothing gives NotAvailableValue, the same answer as a value outside the converter's range.
template <typename Converter>
double Convert(int32_t input, int32_t distribution, double value, Converter converter) {
  InputDataSet* set = InputOfHandle(input);
  DistObject* dist = DistributionOfHandle(distribution);
  if (set == nullptr || dist == nullptr) return NotAvailableValue;
  return converter(*set, *dist, value);
}
}  // namespace

double GraphPP_PInputToPFit(int32_t input, int32_t distribution, double p) {
  return Convert(input, distribution, p, PInputToPFit);
}
double GraphPP_PFitToPInput(int32_t input, int32_t distribution, double p) {
  return Convert(input, distribution, p, PFitToPInput);
}
double GraphQQ_QInputToQFit(int32_t input, int32_t distribution, double x) {
  return Convert(input, distribution, x, QInputToQFit);
}
double GraphQQ_QFitToQInput(int32_t input, int32_t distribution, double y) {
  return Convert(input, distribution, y, QFitToQInput);
}
