// Sensitivity by rank correlation: the Spearman coefficient (Pearson's coefficient of the midranks)
// between an output's values and each kept input's values in one simulation, and the plain correlation
// of one input's values with the others.
#pragma once

#include <cstdint>
#include <span>

#include "sensitivity/simulation_series.h"
#include "vxk/sample_result_array.h"

namespace vxk::sensitivity {

// Replaces values by their 0-based ranks in place, keeping their order; a run of equal values shares the
// average of its ranks (1, 2, 2, 3 give 0, 1.5, 1.5, 3). order and sorted are scratch of values' length.
// Returns the mean rank, 0 for no values.
double averagePositionTransform(std::span<float> values, std::span<std::int32_t> order, std::span<float> sorted);

// Correlation of series `index` of `kind` with each kept input of `inputs`, into coefficients (one per
// input, same order). kind output: both series are replaced by their midranks (rank correlation); kind
// input: the values are used as they are. Only the iterations where both values are usable (neither the
// error nor the filtered marker) are paired. A coefficient is 0 when either side has no spread.
// Returns 0, 1 for an unknown kind, 12 when memory is short, or the status of a failed read (the
// coefficients of the inputs before it stay written).
std::int16_t calcCorrelationCoefficients(const SimulationSeries& series, SeriesKind kind, std::int32_t index,
                                         std::span<const std::int32_t> inputs, std::span<double> coefficients);

// The older array form: target >= 0 is an output (rank correlation), a negative target t the kept input
// -(t + 1) (plain correlation), against the kept inputs firstInput .. lastInput (at most 1000). out gets
// count + 2 rows and 1 column: the status, count, then the coefficients.
void fillSampleOutputCorrResult(const SimulationSeries& series, std::int16_t target, std::int16_t firstInput,
                                std::int16_t lastInput, SampleResultArray& out);

}  // namespace vxk::sensitivity
