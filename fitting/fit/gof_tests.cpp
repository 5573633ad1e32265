// The goodness-of-fit tests of a fitted distribution against its data.
#include "gof_tests.h"

#include <algorithm>
#include <cmath>

#include "curve_fit.h"
#include "numerics.h"

namespace tailrix {
namespace {

// Measures how well a fitted distribution agrees with its data and stores statistics, critical
// values and p-values in the fit's record. RunGofTests drives it: for samples it bins the data and
// runs the chi-square test, then, for continuous data, computes the KS and AD statistics before
// their critical values, which depend on them. Curves get a root-mean-square error instead. Bins
// come from equal probabilities of the fit or from given edges. Where no exact p-value is set,
// SetPValueBracket narrows a range from the critical values.
int16_t BuildEqualProbabilityBins(const InputDataSet& input, const DistObject& fit, GofTestRecord& test) {
  const int k = input.numBins;
  const double n = input.numSamples;
  double previousEdge = MinusInfinityValue, previousP = 0;
  int32_t previousCount = 0;
  for (int i = 1; i <= k; ++i) {
    double p = static_cast<double>(i) / k;
    double x = 0;
    if (fit.Evaluate(kModeInverse, p, x) != 0) return TAILRIX_PDF_ERROR;
    // Skipping leaves previousP and previousCount alone, so the next bin takes over both the
    // probability and the observations.
    if (!(x > previousEdge)) continue;  // a quantile that does not rise merges into the next bin
    int32_t count = CountAtOrBelow(input, x);
    test.bins.push_back({previousEdge, x, static_cast<double>(count - previousCount), (p - previousP) * n});
    previousEdge = x;
    previousP = p;
    previousCount = count;
  }
  return 0;
}

int16_t BuildEqualProbabilityBinsDiscrete(const InputDataSet& input, const DistObject& fit, GofTestRecord& test) {
  const double n = input.numSamples;
  DistStatsRecord stats;
  int16_t code = fit.Stats(stats);
  if (code != 0) return code;
  double support = stats.entries[kStatDisplayRight].value - stats.entries[kStatDisplayLeft].value + 1;
  double wanted = std::min(support, static_cast<double>(input.numBins));
  // A family without a single mode (IntUniform) has none to evaluate: its probability there is taken as 0,
  // as a failed evaluation is. Taking the not-available marker for a probability would make one bin of
  // everything and a statistic of 0.
  const DistStatsEntry& mode = stats.entries[kStatMode];
  double pMode = 0;
  if (mode.flag != kFlagExact || IsSpecialValue(mode.value) || fit.Evaluate(kModeDensity, mode.value, pMode) != 0 ||
      !(pMode >= 0 && pMode <= 1))
    pMode = 0;
  // Steps are at least half the mode's probability, as one value cannot be split. With 10 bins
  // wanted and pMode = 0.3 the step is 0.15.
  double dp = std::max(0.9 / wanted, pMode / 2);
  // A remainder smaller than this joins the last bin. The 3 / n term aims at no fewer than three
  // expected observations per bin: 10 samples give a tail and step of 0.3.
  double tail = std::max(3 / n, dp / 4);
  dp = std::max(dp, tail);
  double previousEdge = stats.entries[kStatMinimum].value, previousP = 0;
  int32_t previousCount = 0;
  const std::size_t limit = 2 * static_cast<std::size_t>(input.numBins);
  double target = 0;
  do {
    target = std::min(previousP + dp, 1.0);
    double x = 0, q = 0;
    if (fit.Evaluate(kModeInverse, target, x) != 0 || fit.Evaluate(kModeCumulative, x, q) != 0)
      return TAILRIX_PDF_ERROR;
    if (q < target) return TAILRIX_PDF_X2P2X_ERROR;
    // A discrete distribution overshoots the target, so the bin ends at the probability reached. A
    // target of 0.15 that lands on 0.22 makes the next one start from 0.22.
    target = q;
    if (1 - q < tail) {
      if (fit.Evaluate(kModeInverse, 1.0, x) != 0) return TAILRIX_PDF_ERROR;
      target = 1.0;
    }
    // Without progress in probability the loop would not end.
    if (!(target > previousP)) return TAILRIX_PDF_X2P2X_ERROR;
    // The last bin holds every observation above the one before it, also those beyond the fitted
    // distribution's highest value, so that data the distribution cannot produce weigh against it.
    int32_t count = target < 1.0 ? CountAtOrBelow(input, x) : static_cast<int32_t>(n);
    // Bins hold whole numbers with both ends included, so a later bin starts one above the
    // previous edge.
    double binMin = test.bins.empty() ? previousEdge : previousEdge + 1;
    test.bins.push_back({binMin, x, static_cast<double>(count - previousCount), (target - previousP) * n});
    previousEdge = x;
    previousP = target;
    previousCount = count;
    if (test.bins.size() >= limit) return TAILRIX_INVALID_NUMBER_OF_BINS;
  } while (target < 1.0);
  return 0;
}

int16_t BuildChiSqBinsFromEdges(const InputDataSet& input, const DistObject& fit, GofTestRecord& test) {
  const int k = input.numBins;
  const double n = input.numSamples;
  const auto& e = input.binEdges;
  if (static_cast<int>(e.size()) < k + 1) return TAILRIX_INVALID_NUMBER_OF_BINS;
  // Bins exclude their lower edge. For discrete data starting on a whole number, the first
  // probability is taken half a unit lower, so observations equal to that edge are counted.
  const bool firstWhole = input.discrete && IsWholeNumber(e[0]);
  double previousPe = 0, previousPf = 0;
  for (int i = 0; i <= k; ++i) {
    double x = (i == 0 && firstWhole) ? e[0] - 0.5 : e[i];
    double pe = InputProbability(input, x, false);
    double pf = fit.Cumulative(x);
    if (i >= 1) {
      ChiSqBinRecord bin{e[i - 1], e[i], (pe - previousPe) * n, (pf - previousPf) * n};
      if (input.discrete) {
        // Shows the whole numbers a bin covers: edges 0, 5 and 10 give 0 to 5 and 6 to 10, and an
        // upper edge of 2.5 is shown as 2.
        bin.binMin = (i == 1 && firstWhole) ? e[0] : std::floor(e[i - 1] + 1);
        bin.binMax = std::floor(e[i]);
        // Probability times sample size can miss a whole count by rounding error.
        bin.actualOccupation = std::floor(bin.actualOccupation + 0.5);
      }
      test.bins.push_back(bin);
    }
    previousPe = pe;
    previousPf = pf;
  }
  return 0;
}

int16_t ChiSquareTest(const InputDataSet& input, FitResultRecord& result) {
  ResetFloatingPoint();
  GofTestRecord& test = result.tests[ChiSquareTestIndex];
  test.bins.clear();
  // Twice the bin count is the limit in the discrete builder, so adding bins does not reallocate.
  test.bins.reserve(2 * static_cast<std::size_t>(std::max<int16_t>(input.numBins, 1)));
  int16_t code = 0;
  switch (input.binStyle) {
    case EqualProbabilities:
      code = input.discrete ? BuildEqualProbabilityBinsDiscrete(input, result.distribution, test)
                            : BuildEqualProbabilityBins(input, result.distribution, test);
      break;
    case EqualIntervals:
    case Custom: code = BuildChiSqBinsFromEdges(input, result.distribution, test); break;
    default: code = TAILRIX_INVALID_BIN_STYLE;
  }
  if (code != 0) return code;
  double statistic = 0;
  for (const ChiSqBinRecord& bin : test.bins) {
    // An expected count of zero would divide by zero, so the whole statistic is marked not
    // available.
    if (bin.theoreticalOccupation == 0.0) {
      statistic = NotAvailableValue;
      break;
    }
    double difference = bin.actualOccupation - bin.theoreticalOccupation;
    statistic += difference * difference / bin.theoreticalOccupation;
  }
  // Removes rounding noise, so a statistic within 1e-8 of a whole number becomes that number.
  if (statistic != NotAvailableValue && std::fabs(statistic - std::floor(statistic + 0.5)) < 1e-8)
    statistic = std::floor(statistic + 0.5);
  test.statistic = statistic;
  test.count = static_cast<int32_t>(test.bins.size()) - 1;
  DistObject chisq;
  chisq.Init(5);
  chisq.arguments[0] = test.count;
  double f = 1.0;
  // A failed evaluation counts as f = 1 and so gives a p-value of 0.
  if (chisq.Evaluate(kModeCumulative, statistic, f) != 0) f = 1.0;
  test.PValueFlag = 0;
  test.pLow = std::clamp(1 - f, 0.0, 1.0);
  test.pHigh = 1.0;
  return 0;
}

void ComputeKSandADStatistics(const InputDataSet& input, FitResultRecord& result) {
  ResetFloatingPoint();
  GofTestRecord& ks = result.tests[KSTestIndex];
  GofTestRecord& ad = result.tests[ADTestIndex];
  const int32_t n = input.numSamples;
  ks.count = n;
  ad.count = n;
  if (input.discrete) {
    ks.statistic = ad.statistic = NotAvailableValue;
    return;
  }
  double d = MinusInfinityValue, s = 0, f = 0, previous = 0;
  bool failed = false;
  // The rank i is the observation's place in the sample, which requires values in ascending order.
  for (int32_t i = 1; i <= input.numPoints; ++i) {
    double x = input.values[static_cast<std::size_t>(i - 1)];
    // Tied observations reuse f; the test on i forces an evaluation for the first one, even if it
    // equals the initial 0.
    if (i == 1 || x != previous) {
      if (result.distribution.Evaluate(kModeCumulative, x, f) != 0) {
        failed = true;
        break;
      }
      previous = x;
    }
    // The empirical distribution jumps at x, so both sides of the step count. For n = 4, i = 2 and
    // f = 0.6 the distances are 0.1 and 0.35.
    d = std::max({d, std::fabs(static_cast<double>(i) / n - f), std::fabs(f - static_cast<double>(i - 1) / n)});
    if (s == PlusInfinityValue) continue;
    // log(0) would follow, so the AD sum becomes infinite while the KS distance goes on being
    // updated.
    if (f == 0.0 || f == 1.0)
      s = PlusInfinityValue;
    else
      s += (2.0 * i - 1) * std::log(f) + (2.0 * (n - i) + 1) * std::log(1 - f);
  }
  // For one observation at f = 0.5, s is -1.386 and the statistic is -1 + 1.386 = 0.386.
  double a2 = s == PlusInfinityValue ? PlusInfinityValue : -n - s / n;
  if (failed || FPErrorOccurred()) d = a2 = NotAvailableValue;
  ks.statistic = d;
  ad.statistic = a2;
}

int16_t SetKSCriticalValues(const InputDataSet& input, FitResultRecord& result) {
  if (input.discrete) return TAILRIX_KS_WITH_DISCRETE_DATA;
  GofTestRecord& test = result.tests[KSTestIndex];
  const bool lowerFixed = input.lowerBoundType == Fixed;
  if (result.givenParameters) {
    double root = std::sqrt(static_cast<double>(test.count));
    // Scales the statistic for sample size so one table serves: n = 100 gives t = 10.131 and a 5%
    // critical value of 1.358 / 10.131 = 0.134.
    double t = root + 0.12 + 0.11 / root;
    const double values[8] = {1.019, 1.138, 1.224, 1.358, 1.48, 1.628, 1.731, 1.95};
    // The table starts at alpha 0.25, the third level, hence the offset of 2.
    for (int i = 0; i < 8; ++i) test.criticalValues[i + 2] = values[i] / t;
    // Above 0.82 the p-value comes from the Kolmogorov series and the bracket is skipped; smaller
    // statistics use the bracket below.
    if (test.statistic != NotAvailableValue && test.statistic * t > 0.82) {
      test.PValueFlag = 0;
      test.pLow = KolmogorovSurvival(test.statistic * t);
      return 0;
    }
  } else {
    // Estimated parameters need tables of their own family. An id not listed, or one lacking its
    // required fixed lower bound, gets no critical values here.
    switch (result.distribution.id) {
      case 11: ExponCriticalKS(lowerFixed, test); break;
      case 12: ExtvalueCriticalKS(test); break;
      case 20: LogisticCriticalKS(test); break;
      case 25: NormalCriticalKS(test); break;
      case 32:
        if (lowerFixed) RayleighCriticalKS(test);
        break;
      case 37:
        if (lowerFixed) ExtvalueCriticalKS(test);
        break;
      default: break;
    }
  }
  SetPValueBracket(test);
  return 0;
}

int16_t SetADCriticalValues(const InputDataSet& input, FitResultRecord& result) {
  if (input.discrete) return TAILRIX_AD_WITH_DISCRETE_DATA;
  GofTestRecord& test = result.tests[ADTestIndex];
  const bool lowerFixed = input.lowerBoundType == Fixed;
  const DistObject& fit = result.distribution;
  if (result.givenParameters) {
    // Unlike the KS values, these are used without scaling for sample size.
    const double values[8] = {1.248, 1.61, 1.933, 2.492, 3.07, 3.857, 4.5, 6.0};
    for (int i = 0; i < 8; ++i) test.criticalValues[i + 2] = values[i];
  } else {
    switch (fit.id) {
      case 5:
        if (lowerFixed) ChisqCriticalAD(fit.arguments[0], test);
        break;
      case 9:
      case 25: NormalCriticalAD(test); break;
      case 10:
      case 13:
        if (lowerFixed) GammaCriticalAD(fit.arguments[0], test);
        break;
      case 11: ExponCriticalAD(lowerFixed, test); break;
      case 12: ExtvalueCriticalAD(test); break;
      case 20: LogisticCriticalAD(test); break;
      case 32:
        if (lowerFixed) RayleighCriticalAD(test);
        break;
      case 37:
        if (lowerFixed) ExtvalueCriticalAD(test);
        break;
      default: break;
    }
  }
  SetPValueBracket(test);
  return 0;
}

}  // namespace

// Sums 2 * (exp(-2 L^2) - exp(-8 L^2) + ...), with L for lambda, until a term is negligible.
// Lambda 1 gives about 0.27. The clamp matters for small lambda, where the terms fall slowly.
double KolmogorovSurvival(double lambda) {
  if (lambda <= 0) return 1.0;
  double sum = 0;
  for (int k = 1; k <= 100; ++k) {
    double term = std::exp(-2.0 * k * k * lambda * lambda);
    sum += (k % 2 == 1 ? term : -term);
    if (term < 1e-17) break;
  }
  return std::clamp(2 * sum, 0.0, 1.0);
}

// Critical values below the statistic lower pHigh, and those above it raise pLow. An AD statistic
// of 2.0 with given parameters lies between 1.933 and 2.492, so the p-value is between 0.05 and
// 0.1. An exact match sets a single value.
void SetPValueBracket(GofTestRecord& record) {
  record.pLow = 0.0;
  record.pHigh = 1.0;
  for (int i = 0; i < kCriticalLevels; ++i) {
    double c = record.criticalValues[i];
    double a = kCriticalValueAlphas[i];
    if (c == NotAvailableValue) continue;
    if (c == record.statistic) {
      record.pLow = a;
      record.PValueFlag = 0;
      return;
    }
    if (c < record.statistic)
      record.pHigh = std::min(record.pHigh, a);
    else
      record.pLow = std::max(record.pLow, a);
  }
}

double ChiSqCriticalValue(double degreesOfFreedom, double alpha) {
  if (alpha < 0 || alpha > 1) return NotAvailableValue;
  // The two ends are answered directly, without asking for the quantile at probability 1 or 0.
  if (alpha == 0) return PlusInfinityValue;
  if (alpha == 1) return 0.0;
  DistObject chisq;
  chisq.Init(5);
  chisq.arguments[0] = degreesOfFreedom;
  return chisq.Inverse(1 - alpha);
}

// Compares exactly, so just the table's own values are found: 0.05 gives 5, while 0.051 gives -1.
int16_t AlphaToCriticalValueIndex(double alpha) {
  for (int16_t i = 0; i < kCriticalLevels; ++i)
    if (kCriticalValueAlphas[i] == alpha) return i;
  return -1;
}

int16_t RunGofTests(const InputDataSet& input, FitResultRecord& result) {
  switch (input.dataType) {
    case SampledValues: {
      int16_t code = ChiSquareTest(input, result);
      if (code != 0) return code;
      GofTestRecord& chi = result.tests[ChiSquareTestIndex];
      for (int i = 0; i < kCriticalLevels; ++i)
        chi.criticalValues[i] = ChiSqCriticalValue(chi.count, kCriticalValueAlphas[i]);
      // Ends successfully here because the KS and AD steps below return error codes for discrete
      // data.
      if (input.discrete) return 0;
      ComputeKSandADStatistics(input, result);
      code = SetKSCriticalValues(input, result);
      if (code != 0) return code;
      return SetADCriticalValues(input, result);
    }
    case DensityCurve:
    case CumulativeCurve: result.rmsError = CurveFitError(input, result.distribution); return 0;
    default: return TAILRIX_INVALID_INPUT_DATA_TYPE;
  }
}

}  // namespace tailrix

using namespace tailrix;

// An index outside the table gives 0.0, which is not one of the levels.
double GOFCriticalValueIndexToAlpha(int16_t index) {
  return index >= 0 && index < kCriticalLevels ? kCriticalValueAlphas[index] : 0.0;
}

int16_t GOFAlphaToCriticalValueIndex(double alpha) { return AlphaToCriticalValueIndex(alpha); }
