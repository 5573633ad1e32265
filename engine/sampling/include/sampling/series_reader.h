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

// Filter masks of a read: the filters apply when the instance's filter mode shares a bit with the mask.
inline constexpr int16_t kNoFilterMask = 0;
inline constexpr int16_t kIterationFilterMask = 2;  // the iteration filter only
inline constexpr int16_t kAnyFilterMask = 3;

// The values a series of simulation sim holds: the completed iterations of the current simulation, else
// all iterations.
inline int32_t SeriesLength(const EngineInstanceState& state, int32_t sim) {
  return sim == state.currentSimulation ? state.currentIteration : state.iterationCount;
}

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

// One series read by GetSeriesValues, its block freed at the end of the scope. The values are empty
// unless the status is 0.
class SeriesValues {
 public:
  SeriesValues(int32_t kind, int32_t sim, int32_t index, bool sort, bool removeInvalid, int16_t filterMask);
  ~SeriesValues();
  SeriesValues(const SeriesValues&) = delete;
  SeriesValues& operator=(const SeriesValues&) = delete;

  int16_t status() const { return status_; }
  std::span<float> values() const { return values_; }
  int32_t errors() const { return errors_; }
  int32_t filtered() const { return filtered_; }

 private:
  CorvMemHandle block_ = 0;
  std::span<float> values_;
  int16_t status_ = 0;
  int32_t errors_ = 0;
  int32_t filtered_ = 0;
};

// Applies the instance's active filters to values, the values of iterations from, from + 1, ... of one
// series (under the results mutex).
void ApplyResultFilters(const EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, int32_t from,
                        std::span<float> values);

}  // namespace vxk
