// The correlation worksheet functions inside the engine: the pair functions VexaIndep/VexaDep, the pair
// groups VexaIndepC/VexaDepC and the matrix groups VexaCorrmat. The function-string substitution registers
// every pair and group member before a run (functionlist/correlation_registration.h); during the run the
// worksheet forms call the evaluation operations, each of which leaves one uniform for the distribution that follows in
// the same formula (a pending pair record, or the one-shot forced uniform). All act on this process's attached
// instance.
#pragma once

#include <cstdint>

#include "vxk/floating_point_array.h"

namespace vxk::correlation {

// The group that holds the input (the last one registered wins); 49 when none does.
int16_t CorrelationGroupOfInput(int32_t inputNumber, int32_t* index);

// The evaluation operations: 0, or an engine error code (the cell then shows #VALUE!).
int16_t IndepEvaluate(int32_t inputNumber, const char* name);
// |coefficient| above 1 (or not a number) is refused with 18: the weighted sum would leave (0, 1).
int16_t DepEvaluate(int32_t inputNumber, const char* name, double coefficient);
// position counts from 1 (the matrix column of this input).
int16_t CorrmatEvaluate(int32_t inputNumber, const FloatingPointArray* matrix, int32_t position);
int16_t IndepcEvaluate(int32_t inputNumber, const char* name);
int16_t DepcEvaluate(int32_t inputNumber, const char* name, double coefficient);

// Frees the groups' samples and orders; keep 0 also forgets the groups (names, members, count, input
// map), any other keep flags every member for regeneration.
void FreeDepcMemory(int16_t keep);

// VexaDep's weighted uniform v = a u1 + (1 - a) u2 mapped through the distribution function of such a
// sum, so that it is uniform again (a = |coefficient|; unchanged for a = 0 or a >= 1).
double RemapWeightedUniform(double v, double a);

}  // namespace vxk::correlation
