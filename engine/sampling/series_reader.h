// The series reader: the stored values of one input or output of one simulation in a private block, for
// the statistics, graph, filter, convergence and sensitivity code. It acts on the attached instance.
//
//   CorvMemHandle block = 0;
//   float* values = nullptr;
//   int32_t n = 0, errors = 0, filtered = 0;
//   if (GetOutputSeriesValues(sim, output, &n, &block, &values, /*sort=*/true, &errors,
//                             /*removeInvalid=*/true, &filtered, /*filterMask=*/3) == 0) {
//     ... use values[0 .. n - 1] ...
//     FreeSeriesBlock(block);
//   }
#pragma once

#include <cstdint>
#include <span>

#include "instance_state.h"

namespace vxk {

// Reads the series (kind 0 inputs, 1 outputs, 2 cell-reference targets) of simulation sim: the completed
// iterations of the current simulation, else all iterations. With filterMask sharing a bit with the
// instance's filter mode, the active filters turn removed values into the filtered marker. errors and
// filtered receive the counts of the two markers; removeInvalid then drops both (order kept); sort
// orders the rest ascending. count receives the values left. Every output pointer but block and values
// may be null. On success the caller owns *block (a private allocator block, locked, at *values) and
// frees it with FreeSeriesBlock; on failure nothing is left allocated. Statuses: those of the results
// store, 1 without an attached instance, 12 when the block cannot be had.
int16_t GetSeriesValues(int32_t kind, int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                        bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask);
int16_t GetInputSeriesValues(int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                             bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask);
int16_t GetOutputSeriesValues(int32_t sim, int32_t index, int32_t* count, CorvMemHandle* block, float** values,
                              bool sort, int32_t* errors, bool removeInvalid, int32_t* filtered, int16_t filterMask);
void FreeSeriesBlock(CorvMemHandle block);

// Applies the instance's active filters to values, the values of iterations from, from + 1, ... of one
// series.
void ApplyResultFilters(const EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, int32_t from,
                        std::span<float> values);

}  // namespace vxk
