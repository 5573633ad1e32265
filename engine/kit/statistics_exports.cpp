// Statistics and sensitivities of a kit run: names, numbers and ids translated into the engine's series
// numbers, and the engine's result records copied into the caller's.
#include <span>
#include <vector>

#include "kit_state.h"
#include "sensitivity/stepwise_regression.h"
#include "sensitivity/stored_series.h"
#include "vxk/developer_kit.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

// In the engine's statistics record, as it is read here, element 0 is the status, elements 1 to 7
// are the statistics and element 8 is the number of errors.
constexpr int kErrorCountElement = 8;
constexpr int kPercentiles = VDK_PERCENTILES_PER_CELL;

// The engine returns its status as a double in the record's first element, so it is narrowed back
// to the code type.
int16_t Status(const SampleResultArray* r) { return static_cast<int16_t>(r->values[0]); }

// Callers count simulations from the base index and the engine from 0: with base index 1,
// simulation 1 becomes 0; with base index 0, the number passes through unchanged.
int16_t Simulation(int16_t simulation) { return static_cast<int16_t>(simulation - Kit().baseIndex); }

// Calls `each` (series index, record number) for the function (one record) or every cell of the output
// named; the number of records and the status of the last.
template <typename Each>
int16_t ForEachSeries(int16_t kind, const char* name, int16_t* count, Each each) {
  int16_t id = 0;
  // The base index as position selects the output's first cell. The other cells follow it with
  // consecutive ids, so cell c is id + c.
  int16_t code = VDK_GetOutputOrSampleId(kind, name, Kit().baseIndex, &id);
  int32_t n = 0;
  if (code == kOk) {
    // The cell count must be read after the lookup above, because it is taken to belong to the
    // output just found. When the lookup fails, n stays 0, `each` is never called and the caller's
    // count becomes 0.
    n = kind == 0 ? 1 : Kit().lastOutputCellCount;
    for (int32_t c = 0; c < n; ++c) code = each(kind == 0 ? id : static_cast<int16_t>(id + c), c);
  }
  if (count != nullptr) *count = static_cast<int16_t>(n);
  return code;
}

void Fill(SampleStatistics& stats, const SampleResultArray* r) {
  stats.count = VXK4_GetNumStatsPoints(InstanceHandle());
  stats.errorCount = static_cast<int32_t>(r->values[kErrorCountElement]);
  // The order of these pointers is the order of the record's elements: items[0] takes values[1],
  // the minimum, and items[6] takes values[7], the kurtosis. Moving one without the other would
  // silently swap statistics.
  double* items[] = {&stats.min,      &stats.max,      &stats.mean,    &stats.stdDev,
                     &stats.variance, &stats.skewness, &stats.kurtosis};
  for (int k = 0; k < 7; ++k) *items[k] = r->values[1 + k];
}

}  // namespace

int16_t VDK_CalcStats(int16_t kind, const char* name, int16_t simulation, SampleStatistics* stats, int16_t* count) {
  const int32_t instance = InstanceHandle();
  const int16_t sim = Simulation(simulation);
  return ForEachSeries(kind, name, count, [&](int16_t id, int32_t c) {
    // Function ids are negative and start at -1, while the sample calls take a number from 0,
    // hence -(id + 1): id -1 gives 0 and id -3 gives 2. Output ids already count from 0.
    const SampleResultArray* r = kind == 0 ? VXK_CalcSampleStats(instance, sim, static_cast<int16_t>(-(id + 1)))
                                           : VXK_CalcStats(instance, sim, id);
    // The caller's array needs one element for each cell of the output, since cell c is written to
    // stats[c].
    Fill(stats[c], r);
    return Status(r);
  });
}

int16_t VDK_CalcPercentiles(int16_t kind, const char* name, int16_t simulation, double* percentiles, int16_t* count) {
  const int32_t instance = InstanceHandle();
  const int16_t sim = Simulation(simulation);
  return ForEachSeries(kind, name, count, [&](int16_t id, int32_t c) {
    const SampleResultArray* r = kind == 0 ? VXK_CalcSamplePercentiles(instance, sim, static_cast<int16_t>(-(id + 1)))
                                           : VXK_CalcPercentiles(instance, sim, id);
    // The cells lie one after another in the caller's array, kPercentiles values each, so the
    // array must hold count * kPercentiles doubles. Element 0 of the record is the status, which
    // is why reading starts at 1.
    for (int k = 0; k < kPercentiles; ++k) percentiles[c * kPercentiles + k] = r->values[1 + k];
    return Status(r);
  });
}

int16_t VDK_CalcTarget(int16_t kind, const char* name, int16_t position, int16_t simulation, int16_t direction,
                       double target, double* result) {
  int16_t id = 0;
  if (int16_t code = VDK_GetOutputOrSampleId(kind, name, position, &id); code != kOk) return code;
  // Here the id goes to the engine as the lookup gave it, negative for a function, so one call
  // serves both kinds. A failed lookup has already returned and leaves *result untouched.
  const SampleResultArray* r = VXK_Target(InstanceHandle(), Simulation(simulation), id, direction, target);
  *result = r->values[1];
  return Status(r);
}

int16_t VDK_CalcMode(int16_t kind, const char* name, int16_t position, int16_t simulation, double* mode) {
  int16_t id = 0;
  if (int16_t code = VDK_GetOutputOrSampleId(kind, name, position, &id); code != kOk) return code;
  const SampleResultArray* r = VXK_CalcMode(InstanceHandle(), Simulation(simulation), id);
  *mode = r->values[1];
  return Status(r);
}

int16_t VDK_StepwiseRegression(int16_t simulation, int16_t outputId, int16_t n, const int16_t* functionIds,
                               double* coefficients, double* standardised, double* rSquared) {
  // No inputs at all is accepted, and then functionIds may be null.
  if (n < 0 || (n > 0 && functionIds == nullptr)) return kParameterError;
  std::vector<int32_t> inputs;
  // The allocation failure is turned into a status here, so that this exception does not leave the
  // exported function.
  try {
    inputs.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (int16_t i = 0; i < n; ++i) inputs[static_cast<std::size_t>(i)] = -(functionIds[i] + 1);
  const auto count = static_cast<std::size_t>(n);
  // The caller's arrays differ in length: three inputs need three standardised values but four
  // coefficients. A null array becomes an empty span.
  const sensitivity::RegressionResults results{
      standardised ? std::span<double>(standardised, count) : std::span<double>(),
      coefficients ? std::span<double>(coefficients, count + 1) : std::span<double>(), rSquared};
  return sensitivity::stepwiseRegression(sensitivity::StoredSimulationSeries(Simulation(simulation)), outputId, inputs,
                                         results);
}

int16_t VDK_FindSignificance(int16_t simulation, int16_t output, int16_t k, const double* lows, const double* highs,
                             double* significance, double* medians, double* percentiles) {
  return VXK4_FindSignif(InstanceHandle(), Simulation(simulation), output, k, lows, highs, significance, medians,
                         percentiles);
}

int16_t VDK_CalculateSampleOutputCorrelation(int16_t simulation, int16_t outputId, int16_t functionId,
                                             double* coefficient) {
  // The same conversion as for the sample statistics, -1 to 0; the single input is then passed
  // twice, and its coefficient is read from element 2 rather than 1.
  const auto input = static_cast<int16_t>(-(functionId + 1));
  const SampleResultArray* r =
      VXK_CalcSampleOutputCorr(InstanceHandle(), Simulation(simulation), outputId, input, input);
  *coefficient = r->values[2];
  return Status(r);
}

VDK_CAPITALS(VDK_CalcStats, VDK_CALCSTATS)
VDK_CAPITALS(VDK_CalcPercentiles, VDK_CALCPERCENTILES)
VDK_CAPITALS(VDK_CalcTarget, VDK_CALCTARGET)
VDK_CAPITALS(VDK_CalcMode, VDK_CALCMODE)
VDK_CAPITALS(VDK_StepwiseRegression, VDK_STEPWISEREGRESSION)
VDK_CAPITALS(VDK_FindSignificance, VDK_FINDSIGNIFICANCE)
VDK_CAPITALS(VDK_CalculateSampleOutputCorrelation, VDK_CALCULATESAMPLEOUTPUTCORRELATION)
