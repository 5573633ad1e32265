// The sampling dispatcher: every distribution call ends here. What it answers depends on the instance's
// sampling word: a fixed statistic, a Monte Carlo or Latin Hypercube sample (recorded in the results
// store), a curve, summary statistics, percentiles, a single point, or a what-if step.
#pragma once

#include <cstdint>

#include "vxk/sample_result_array.h"

namespace vxk {

// Runs the distribution stored in the parameter block for input inputNumber; the process's result record.
SampleResultArray* SampleDistribution(int32_t instance, int32_t inputNumber);

// Single points of the stored distribution: density mode 4, 3 or 2 at p or x; the library's status.
int16_t ValueAtProbability(double p, double* value);
int16_t CumulativeAt(double x, double* p);
int16_t DensityAt(double x, double* f);

// The distribution's computable range: the values at probabilities p and 1 - p for the smallest p from
// 1e-10 (growing by 10 % up to 0.01) at which the library answers; the last status.
int16_t FindDistributionRange(double* low, double* high);

}  // namespace vxk
