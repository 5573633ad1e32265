// The sampling tables of a run that only the process running it uses: the input random numbers of each
// overall iteration, the current iteration's uniforms and the Latin Hypercube strata. The shared record
// names them by a per-process index (`inputNumberTable`, `iterationUniforms`, `stratumBitmaps`,
// `freeStratumCounts` hold 0 or that index); another process finds no table under the index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "input_number_table.h"
#include "instance_state.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/latin_hypercube.h"

namespace vxk {

struct RunTables {
  InputNumberTable inputNumbers;         // one entry per overall iteration
  // inputCount slots of the current iteration; made and emptied only by the run's start and end, which forget
  // lastFoundRunTables, the keeper of their place.
  std::vector<float> iterationUniforms;
  // The overall iteration whose numbers were drawn straight into iterationUniforms (a run alone's), which
  // stand for its entry of inputNumbers until it is let go of; -1 for none.
  int64_t straightIteration = -1;
  LatinHypercubeStrata strata;
  // By input number, whether the model's formula gives the input the same parameters at every iteration
  // (set at the run's start; none without the model's information).
  std::vector<bool> constantInputs;
};

// This process's tables for `state`, made on first use; the index to keep in the record's fields.
RunTables& OwnRunTables(const EngineInstanceState& state);
int32_t RunTablesIndex(const EngineInstanceState& state);
// Drops this process's tables of `state`.
void DropRunTables(const EngineInstanceState& state);

// The last tables found (lastFoundRunTables, input_uniforms.h) are asked for again by every sample of an
// iteration. Only dropping tables ends an entry's tie to its record (new tables take a free entry), so a
// drop forgets them.
RunTables* FindRunTables(const EngineInstanceState& state, int32_t index);

// The tables that a field's index names in this process, or null (index 0, or tables of another process).
inline RunTables* RunTablesAt(const EngineInstanceState& state, int32_t index) {
  const LastFoundRunTables& last = lastFoundRunTables;
  return last.record == &state && last.index == index ? last.tables : FindRunTables(state, index);
}

// The current iteration's uniforms when the record names them for this process (null outside a run and
// while a macro runs).
inline float* IterationUniforms(const EngineInstanceState& state) {
  return const_cast<float*>(FixedIterationUniforms(state));
}
// The strata when the record names them for this process.
LatinHypercubeStrata* Strata(const EngineInstanceState& state);

}  // namespace vxk
