// The correlation-matrix list of sampling during simulation: named matrices, each with named instances
// whose correlated uniforms come from a generator of their own, seeded from the matrix, the instance's
// name, the run's seed and the simulation, so that they do not depend on the order in which cells are
// calculated. The list lives in this process (the spreadsheet's); the exports are in vxk/correlation.h.
#pragma once

#include <cstdint>

namespace vxk::correlation {

// Arms the forced uniform with this iteration's correlated uniform of column `column` of instance
// `instance` of matrix `matrix` (the indices VXK4_AddCorrelationMatrix reported). seedOffset (the calling
// formula's call index) seeds the column's own uniforms. 0; 1 bad indices or no run; 2 the matrix could
// not be checked; 12 out of memory; while the run has a correlation error nothing is armed.
int16_t CorrelatedListSample(int32_t matrix, int32_t instance, int32_t column, int32_t seedOffset);

// The (In)Depc pair `name` as a 2 x 2 matrix of the list: column 0 the independent member, 1 a dependent
// one whose coefficient becomes the matrix's when it differs. 18 for a coefficient outside -1 .. 1.
int16_t PairMatrixSample(int32_t column, const char* name, double coefficient, int32_t seedOffset);

}  // namespace vxk::correlation
