// The optimizer link: the exports through which an optimizer front end has every candidate evaluated by
// one simulation of the workbook, and the two steps the simulation driver takes after each recalculation
// of such a run.
#pragma once

#include <cstdint>

#include "exports.h"

namespace kestra {

// After each recalculation of an optimizer run: phase 0 hands control to the front end's macro when
// 1000 ms have passed (true: the macro asked to stop); 1 at the run's start, -1 at its end.
bool OptimizerHandOff(int phase);
// After the hand-off: true when the run's outcome is known and the simulation ends after this iteration.
bool OptimizerIterationStep();

}  // namespace kestra

KESTRA_API int32_t VexaOptRunSetup(uint32_t population, const char* targetText);
KESTRA_API int16_t VexaOptAddConstraint(const char* referenceText, int32_t kind, int32_t evaluation);
// The macro timing, macro names and sampling type pass through to the whole-run function.
KESTRA_API int16_t VexaOptRun(int32_t iterations, int32_t macroTiming, char* macroNames, int32_t samplingType,
                              int16_t seed, int16_t mode, double stopSetting, double* results, int32_t* iterationsRun);
KESTRA_API void VexaOptNewBestJustFound();
KESTRA_API void VexaOptRestoreVexaInfoFunctionValues(int16_t which);
KESTRA_API int16_t VexaOptRunCleanup(int16_t which);
