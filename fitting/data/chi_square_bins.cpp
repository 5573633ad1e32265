// Chi-square bins of a sample: the automatic count and the three bin styles.
#include <algorithm>
#include <cmath>
#include <new>

#include "input_data_set.h"

namespace tailrix {

// Gives 4 bins for N = 20 (0.2 * 20 + 0.5, rounded down) and 11 for N = 100 (1.88 * 6.31 = 11.86).
int16_t DefaultChiSqBinCount(const InputDataSet* set, int16_t* count) {
  if (set == nullptr || count == nullptr) return TAILRIX_INVALID_POINTER;
  if (!set->IsSample()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  const double N = set->numSamples;
  double bins = N > 35 ? std::floor(1.88 * std::pow(N, 0.4)) : std::max(2.0, std::floor(0.2 * N + 0.5));
  bins = std::clamp(bins, 2.0, static_cast<double>(kMaxChiSqBins));
  // A discrete sample gets no more bins than whole numbers in its range: values 3 to 6 allow 4. If
  // all values are equal the result is 1, which DefineChiSqBins refuses.
  if (set->discrete) bins = std::min(bins, set->dataMax - set->dataMin + 1);
  *count = static_cast<int16_t>(bins);
  return 0;
}

int16_t DefineChiSqBins(InputDataSet& set, int16_t style, int16_t bins, int16_t autoDomain, double minimum,
                        double maximum, int16_t firstOpen, int16_t lastOpen, const double* edges) {
  if (!set.IsSample()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (bins == -1) DefaultChiSqBinCount(&set, &bins);
  if (autoDomain) {
    if (set.discrete) {
      // Half a unit on each side keeps whole values off the outer edges: data from 3 to 6 gives
      // 2.5 to 6.5.
      minimum = set.dataMin - 0.5;
      maximum = set.dataMax + 0.5;
    } else {
      // An open end bin should hold about its share of the data, so with 10 bins the closed part
      // runs from the 10% to the 90% quantile. The bins > 0 test guards the division, since the
      // count is checked only later.
      minimum = firstOpen && bins > 0 ? InputQuantile(set, 1.0 / bins) : set.dataMin;
      maximum = lastOpen && bins > 0 ? InputQuantile(set, 1 - 1.0 / bins) : set.dataMax;
      // Happens for instance with two open bins, where both quantiles are the median; the full
      // data range is used instead.
      if (minimum == maximum) {
        minimum = set.dataMin;
        maximum = set.dataMax;
      }
    }
  }
  if (bins < 2 || bins > kMaxChiSqBins) return TAILRIX_INVALID_NUMBER_OF_BINS;
  switch (style) {
    case EqualProbabilities: break;
    case EqualIntervals:
      // Written as a negated test so that not-a-number limits are refused too.
      if (!(std::fabs(minimum) <= kLargestDataValue && std::fabs(maximum) <= kLargestDataValue)) {
        return TAILRIX_INVALID_BIN_DOMAIN;
      }
      if (minimum > maximum) return TAILRIX_INVALID_BIN_DOMAIN;
      if (minimum == maximum && !(firstOpen && lastOpen && bins == 2)) return TAILRIX_INVALID_BIN_DOMAIN;
      break;
    case Custom:
      if (edges == nullptr) return TAILRIX_INVALID_POINTER;
      for (int i = 1; i <= bins; ++i) {
        if (!(edges[i] > edges[i - 1])) return TAILRIX_INVALID_BIN_DOMAIN;
      }
      break;
    default: return TAILRIX_INVALID_BIN_STYLE;
  }
  // Everything is validated by now, so a refused call leaves the previous bins intact.
  std::vector<double>().swap(set.binEdges);
  set.binStyle = style;
  set.numBins = bins;
  if (style == EqualProbabilities) {
    set.numBinIntervals = 0;
    return 0;
  }
  // Stays 0 until the edges are allocated, so a failed allocation never leaves a count without
  // edges behind it.
  set.numBinIntervals = 0;
  try {
    set.binEdges.resize(static_cast<std::size_t>(bins) + 1);
  } catch (const std::bad_alloc&) {
    return TAILRIX_OUT_OF_MEMORY;
  }
  set.numBinIntervals = bins;
  auto& e = set.binEdges;
  if (style == Custom) {
    std::copy(edges, edges + bins + 1, e.begin());
  } else if (set.discrete) {
    double width = (maximum - minimum) / bins;
    for (int i = 0; i <= bins; ++i) e[i] = minimum + i * width;
    // Opening an end here only stretches the outer bin; the inner edges stay where equal widths
    // put them.
    if (firstOpen) e[0] = MinusInfinityValue;
    if (lastOpen) e[bins] = PlusInfinityValue;
  } else {
    // Open bins lie outside the domain here, and the m closed bins share it. With 10 bins, both
    // ends open and a domain of 0 to 16, m is 8, the width is 2, and e[1] to e[9] run from 0 to
    // 16.
    int k = firstOpen ? 1 : 0;
    int m = bins - k - (lastOpen ? 1 : 0);
    if (firstOpen) e[0] = MinusInfinityValue;
    if (lastOpen) e[bins] = PlusInfinityValue;
    if (m > 0) {
      double width = (maximum - minimum) / m;
      for (int j = 0; j <= m; ++j) e[k + j] = minimum + j * width;
    } else {
      e[1] = (minimum + maximum) / 2;  // two open bins split at the middle of the domain
    }
  }
  return 0;
}

}  // namespace tailrix
