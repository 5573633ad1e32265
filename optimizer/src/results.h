// How a result is ordered: penalties of the constraints, the objective with penalties, the key (greater
// is better), and the mutation rate in force.
#pragma once

#include <cstdint>

#include "records.h"

namespace gx {

struct Population;

inline constexpr double kNeverCalculatedKey = -1.003002e300;
inline constexpr double kConstraintsNotMetKey = -1.002001e300;

// The constraint values a result holds: as many as there were constraints when it was stored, so that a
// constraint added later reads as having no value.
int32_t StoredConstraintCount(const ResultRecord& result);
double ConstraintPenalty(const Population& pop, const ResultRecord& result, int32_t i);
double ObjectiveOf(const Population& pop, const ResultRecord& result);
// Fills a result record (its old constraint values freed) from the caller's value, constraint values
// (or null) and flag.
void MakeResultRecord(const Population& pop, ResultRecord& result, double value, const double* constraintValues,
                      int16_t flag);
// Mean objective of the valid organisms 0 .. N - 1; 1e300 when there is none.
double AverageResult(const Population& pop);
double CurrentMutationRate(const Population& pop, int32_t c);

}  // namespace gx
