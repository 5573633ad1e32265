/*
 * Answers one distribution call by evaluating the process's parameter block in the way the
 * attached instance's sampling mode asks for, then writes status and values into the process's
 * result record. The helpers set densityMode and x in that block, call EvaluateDistribution and
 * read statistics. They share the same fields, so a value still needed must be copied out before
 * the next evaluation. Expected values, random samples and what-if answers also go to the results
 * store.
 */
#include "sampling_dispatcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include <vexa/win/message_box.h>

#include "engine_strings.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "sampling/distribution_parameters.h"
#include "sampling/result_record.h"
#include "sampling/results_store_operations.h"
#include "sampling_status.h"
#include "shared_blocks.h"
#include "vary_combinations.h"
#include "vxk/distributions.h"
#include "vxk/vary_tables.h"

namespace vxk {
namespace {

inline constexpr int kStringInvalidSamplingType = 28;
inline constexpr int16_t kMinCurvePoints = 2;
inline constexpr int16_t kMaxCurvePoints = 200;
inline constexpr int16_t kCurveDensity = 0;     // each point's y is the probability of its interval
inline constexpr int16_t kCurveDescending = 2;  // each point's y is 1 - P(x)

bool ReportsBaseValue(DistributionKind kind) {
  return kind == DistributionKind::VaryTable || kind == DistributionKind::Vary;
}

// Kinds whose support has an infinite end: their what-if steps keep to probabilities 0.05 to 0.95.
bool HasInfiniteEnd(DistributionKind kind) {
  using K = DistributionKind;
  // A kind left out of this list is stepped over the whole range 0 to 1, so its first and last
  // steps ask for the values at probabilities 0 and 1.
  switch (kind) {
    case K::Chisq:
    case K::Erf:
    case K::Erlang:
    case K::Expon:
    case K::Extvalue:
    case K::Gamma:
    case K::Geomet:
    case K::Invgauss:
    case K::Logistic:
    case K::Loglogistic:
    case K::Lognorm:
    case K::Lognorm2:
    case K::Negbin:
    case K::Normal:
    case K::Pareto:
    case K::Pearson5:
    case K::Pearson6:
    case K::Poisson:
    case K::Rayleigh:
    case K::Student:
    case K::Weibull: return true;
    default: return false;
  }
}

// The loop runs one place past the word to check the terminator too: "NORMAL" matches, "normal2"
// and "norm" do not.
bool IsNormalText(const char* text) {
  constexpr std::string_view normal = "normal";
  if (!text) return false;
  for (std::size_t i = 0; i <= normal.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (i == normal.size()) return c == '\0';
    if (c != normal[i]) return false;
  }
  return false;
}

// The what-if stepping of the multi-way table in this process.
struct MultiWayStepping {
  // Position within the current combination; AdvanceMultiWay splits it into one step per chosen
  // entry.
  int32_t stepCounter = 0;
  int32_t combinationSize = 0;
  int64_t lastIteration = std::numeric_limits<int64_t>::min();  // none handled yet
  std::array<int32_t, kVaryMultiCapacity> chosen{};
  std::array<int32_t, kVaryMultiCapacity> entryStep{};  // -1: the entry is not stepped now
};
MultiWayStepping multiWay;

// Moves the table on by one step per iteration, however many inputs ask: the first call in an
// iteration does the work and later ones return with entryStep unchanged.
void AdvanceMultiWay(EngineInstanceState& state, int32_t iteration) {
  const int32_t m = std::clamp<int32_t>(state.varyMultiCount, 0, kVaryMultiCapacity);
  std::span<const VaryMultiEntry> table(state.varyMultiTable, static_cast<std::size_t>(m));
  if (state.varyMultiResetPending) {
    state.varyMultiCombination = 0;
    multiWay.stepCounter = 0;
    multiWay.combinationSize = 0;
    state.varyMultiResetPending = 0;
    // A new run may begin with the iteration number handled last, which must not count as done.
    multiWay.lastIteration = std::numeric_limits<int64_t>::min();
  }
  if (iteration == multiWay.lastIteration) return;
  // A combination of size 6 serves six iterations with counters 0 to 5. After a reset the size is
  // 0, so the first increment already fetches a combination.
  if (++multiWay.stepCounter >= multiWay.combinationSize) {
    int32_t taken = state.varyMultiCombination;
    multiWay.combinationSize = NextVaryCombination(table, state.varyMultiGroupSize, taken, multiWay.chosen.data());
    state.varyMultiCombination = taken;
    multiWay.stepCounter = 0;
  }
  std::fill_n(multiWay.entryStep.begin(), m, -1);
  if (multiWay.combinationSize >= 0) {
    // Mixed radix over the chosen entries, the first one fastest.
    int32_t counter = multiWay.stepCounter;
    // With chosen entries of 3 and 2 steps, counter 4 gives step 4 % 3 = 1 for the first, leaves 4
    // / 3 = 1, and gives step 1 % 2 = 1 for the second.
    for (int32_t j = 0; j < std::clamp<int32_t>(state.varyMultiGroupSize, 0, m); ++j) {
      const int32_t entry = multiWay.chosen[j];
      const int32_t steps = std::max(table[entry].steps, 1);
      multiWay.entryStep[entry] = counter % steps;
      counter /= steps;
    }
  }
  multiWay.lastIteration = iteration;
}

// Switches the parameter block to the value at this input's what-if step when the iteration steps it.
void WhatIfStepProbability(EngineInstanceState& state, int32_t iteration, int32_t input) {
  DistributionParameterBlock& block = ParameterBlock();
  int32_t step = 0;
  int32_t steps = 0;
  bool stepped = false;
  const auto* list = LockSharedBlock<const int32_t>(state.varyCountList);
  const int64_t listLength = list ? SharedBlockSize(state.varyCountList) / sizeof(int32_t) : 0;
  // An input owns the iterations from its list entry up to but not including the next entry. With
  // {0, 5, 10}, input 1 at iteration 6 is on step 1 of 5.
  if (input >= 0 && input + 1 < listLength && list[input] <= iteration && iteration < list[input + 1]) {
    step = iteration - list[input];
    steps = list[input + 1] - list[input];
    stepped = true;
  } else if (state.multiFunctionFlag && iteration >= state.varyMultiFirstRecalc) {
    // The per-input list takes precedence; only iterations outside the input's own stretch reach
    // the table.
    AdvanceMultiWay(state, iteration);
    const int32_t m = std::clamp<int32_t>(state.varyMultiCount, 0, kVaryMultiCapacity);
    for (int32_t e = 0; e < m; ++e) {
      // Only the first table entry for this input counts; if the current combination does not use
      // it, the input keeps its unstepped answer.
      if (state.varyMultiTable[e].inputNumber != input) continue;
      if (multiWay.entryStep[e] != -1) {
        step = multiWay.entryStep[e];
        steps = state.varyMultiTable[e].steps;
        stepped = true;
      }
      break;
    }
  }
  if (!stepped) return;
  // The caller evaluates the block afterwards; the changed mode also tells it that a step was
  // applied.
  block.densityMode = kDensityInverse;
  const bool inner = HasInfiniteEnd(block.kind) || (block.kind == DistributionKind::Vary && IsNormalText(block.text));
  const double base = inner ? 0.05 : 0.0;
  const double width = inner ? 0.9 : 1.0;
  // Steps spread evenly with both ends included: step 1 of 5 gives 0.25, or 0.05 + 0.25 * 0.9 =
  // 0.275 in the inner range. A single step takes the median, which also avoids dividing by zero.
  block.x = steps <= 1 ? 0.5 : base + static_cast<double>(step) / (steps - 1) * width;
}

// Leaves mode and x in the shared block, so a caller needing another mode must set it again. The
// result is written even on a failing status.
int16_t PointOf(int16_t mode, double at, double* result) {
  DistributionParameterBlock& block = ParameterBlock();
  block.densityMode = mode;
  block.x = at;
  const int16_t status = EvaluateDistribution();
  *result = block.statistics[0];
  return status;
}

// The record gets n + 2 rows of two: status and n, then n + 1 points (x, y). Passing low > high
// asks for the distribution's own range.
void BuildDistributionCurve(SampleResultArray& record, int16_t n, double low, double high, int16_t curveKind) {
  int16_t status = kStatusOk;
  if (low > high) status = FindDistributionRange(&low, &high);
  SetResultShape(record, static_cast<uint16_t>(n + 2), 2);
  record.values[1] = 0;
  double p = 0;
  const int16_t first = CumulativeAt(low, &p);
  // A failed range search keeps its status over that of the first point, and the loop is then
  // skipped.
  if (status == kStatusOk) status = first;
  record.values[2] = low;
  record.values[3] = p;
  double previous = p;
  const double step = (high - low) / n;
  for (int i = 1; i <= n && status == kStatusOk; ++i) {
    // The last point takes high itself, so rounding in i * step cannot miss the end.
    const double x = i == n ? high : low + i * step;
    status = CumulativeAt(x, &p);
    if (status != kStatusOk) break;
    record.values[2 + 2 * i] = x;
    // Differences of the running cumulative value give the interval probabilities: P = 0.2
    // followed by 0.5 gives y = 0.3.
    record.values[3 + 2 * i] = curveKind == kCurveDensity ? p - previous : p;
    previous = p;
  }
  record.values[0] = status;
  record.values[1] = n;
  if (curveKind == kCurveDescending)
    for (int i = 0; i <= n; ++i) record.values[3 + 2 * i] = 1 - record.values[3 + 2 * i];
  if (curveKind == kCurveDensity) record.values[3] = 0;
}

void RecordSample(EngineInstanceState& state, int32_t inputNumber, const SampleResultArray& record) {
  StoreInputSample(state, inputNumber, record.values[0], record.values[1]);
}

}  // namespace

int16_t ValueAtProbability(double p, double* value) { return PointOf(kDensityInverse, p, value); }
int16_t CumulativeAt(double x, double* p) { return PointOf(kDensityCumulative, x, p); }
int16_t DensityAt(double x, double* f) { return PointOf(kDensityAtValue, x, f); }

int16_t FindDistributionRange(double* low, double* high) {
  // p grows only after a failure, so at most 195 evaluations are made for this end, the last near
  // p = 0.0107.
  double p = 1e-10;
  int16_t status;
  while ((status = ValueAtProbability(p, low)) != kStatusOk && p < 0.01) p *= 1.1;
  if (status != kStatusOk) return status;
  // The high end searches afresh, so the two ends may settle on different p.
  p = 1e-10;
  while ((status = ValueAtProbability(1 - p, high)) != kStatusOk && p < 0.01) p *= 1.1;
  return status;
}

SampleResultArray* SampleDistribution(int32_t instance, int32_t inputNumber) {
  SampleResultArray& record = ProcessResultRecord();
  DistributionParameterBlock& block = ParameterBlock();
  EngineInstanceState* state = AttachedInstance();
  if (!state) {
    SetResultShape(record, 2, 1);
    record.values[0] = kStatusParameterError;
    return &record;
  }
  const int16_t mode = state->samplingMode;
  double a = 0, b = 0;
  int16_t points = kMinCurvePoints;
  if ((mode >= kSamplingCurve && mode <= kSamplingValueAt) || mode >= kSamplingDensityAt) {
    a = state->pdfValue1;
    b = state->pdfValue2;
    points = std::clamp(state->pdfPointCount, kMinCurvePoints, kMaxCurvePoints);
  }
  record.values[0] = 0;
  SetCurrentInputNumber(inputNumber);
  double* statistics = block.statistics;
  switch (mode) {
    case kSamplingTrueExpectedValue:
    case kSamplingExpectedValue: {
      SetResultShape(record, 2, 1);
      block.densityMode = kDensityStatistics;
      record.values[0] = EvaluateDistribution();
      if (ReportsBaseValue(block.kind)) statistics[kStatTrueMean] = statistics[kStatExpectedValue] = block.doubles[0];
      record.values[1] = statistics[mode == kSamplingTrueExpectedValue ? kStatTrueMean : kStatExpectedValue];
      RecordSample(*state, inputNumber, record);
      break;
    }
    case kSamplingMonteCarlo:
    case kSamplingLatinHypercube:
      block.densityMode = kDensityInverse;
      // Inverse transform: the uniform number goes in as a probability and the sample comes back
      // in statistics[0]. Both modes take this path.
      block.x = NextInputUniform(state->currentIteration);
      SetResultShape(record, 2, 1);
      record.values[0] = EvaluateDistribution();
      record.values[1] = statistics[0];
      RecordSample(*state, inputNumber, record);
      break;
    case kSamplingCurve: BuildDistributionCurve(record, points, a, b, state->pdfCurveKind); break;
    case kSamplingSummary: {
      double low = 0, high = 0;
      const int16_t range = FindDistributionRange(&low, &high);
      // The range search has left inverse mode and its own results in the block, so the statistics
      // have to be evaluated after it.
      block.densityMode = kDensityStatistics;
      int16_t status = EvaluateDistribution();
      // A range that cannot be computed is not reported as a success.
      if (status == kStatusOk) status = range;
      const double variance = statistics[kStatVariance];
      SetResultShape(record, 8, 1);
      // A variance of 1e300 or more is repeated in the standard deviation slot instead of being
      // rooted; a variance of 4 gives 2 there.
      const double values[8] = {static_cast<double>(status),
                                low,
                                high,
                                statistics[kStatExpectedValue],
                                variance >= 1e300 ? variance : std::sqrt(variance),
                                variance,
                                statistics[kStatSkewness],
                                statistics[kStatKurtosis]};
      for (int i = 0; i < 8; ++i) record.values[i] = values[i];
      break;
    }
    case kSamplingPercentiles: {
      SetResultShape(record, 20, 1);
      int16_t status = kStatusOk;
      // Covers 5 % to 95 % in steps of 5 %; the first failure ends the loop and supplies the
      // status.
      for (int k = 1; k <= 19 && status == kStatusOk; ++k) {
        double value = 0;
        status = ValueAtProbability(0.05 * k, &value);
        if (status == kStatusOk) record.values[k] = value;
      }
      record.values[0] = status;
      break;
    }
    case kSamplingCumulativeAt: {
      double p = 0;
      SetResultShape(record, 2, 2);
      const int16_t status = CumulativeAt(a, &p);
      // The first row holds status and answer, the second the point as (x, y); the other two point
      // modes do likewise.
      const double values[4] = {static_cast<double>(status), p, a, p};
      for (int i = 0; i < 4; ++i) record.values[i] = values[i];
      break;
    }
    case kSamplingValueAt: {
      double x = 0;
      SetResultShape(record, 2, 2);
      const int16_t status = ValueAtProbability(a, &x);
      const double values[4] = {static_cast<double>(status), x, x, a};
      for (int i = 0; i < 4; ++i) record.values[i] = values[i];
      break;
    }
    case kSamplingDensityAt: {
      double f = 0;
      SetResultShape(record, 2, 2);
      const int16_t status = DensityAt(a, &f);
      const double values[4] = {static_cast<double>(status), f, a, f};
      for (int i = 0; i < 4; ++i) record.values[i] = values[i];
      break;
    }
    case kSamplingWhatIf:
      SetResultShape(record, 2, 1);
      // Unless a step applies below, the request stays for statistics and the answer is the
      // expected or base value.
      block.densityMode = kDensityStatistics;
      if (state->simulationRunning && state->varyCountList)
        WhatIfStepProbability(*state, state->currentIteration, inputNumber);
      record.values[0] = EvaluateDistribution();
      if (block.densityMode == kDensityStatistics)
        statistics[kStatTrueMean] = ReportsBaseValue(block.kind) ? block.doubles[0] : statistics[kStatExpectedValue];
      record.values[1] = statistics[kStatTrueMean];
      RecordSample(*state, inputNumber, record);
      break;
    default:
      vexa::win::messageBox(LoadEngineString(kStringInvalidSamplingType),
                            std::string_view(state->errorCaption, strnlen(state->errorCaption, kCaptionLength)),
                            vexa::win::MB_OK);
      break;
  }
  VXK4_IsMultiFunc(instance, 0);
  return &record;
}

}  // namespace vxk
