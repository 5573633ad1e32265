// The sampling tables of a run that only the process running it uses: the input random numbers of each
// overall iteration, the current iteration's uniforms and the Latin Hypercube strata. The shared record
// names them by a per-process index (`inputNumberTable`, `iterationUniforms`, `stratumBitmaps`,
// `freeStratumCounts` hold 0 or that index); another process finds no table under the index.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "instance_state.h"
#include "lifecycle/latin_hypercube.h"

namespace vxk {

// A float slot that holds no uniform yet: all 32 bits set.
inline constexpr uint32_t kUnsetUniformBits = 0xFFFFFFFFu;
inline bool IsUnsetUniform(float value) { return std::bit_cast<uint32_t>(value) == kUnsetUniformBits; }
inline float UnsetUniform() { return std::bit_cast<float>(kUnsetUniformBits); }

struct RunTables {
  std::vector<std::unique_ptr<float[]>> inputNumbers;  // one entry per overall iteration, null when absent
  std::vector<float> iterationUniforms;                // inputCount slots of the current iteration
  LatinHypercubeStrata strata;
};

// This process's tables for `state`, made on first use; the index to keep in the record's fields.
RunTables& OwnRunTables(const EngineInstanceState& state);
int32_t RunTablesIndex(const EngineInstanceState& state);
// The tables that a field's index names in this process, or null (index 0, or tables of another process).
RunTables* RunTablesAt(const EngineInstanceState& state, int32_t index);
// Drops this process's tables of `state`.
void DropRunTables(const EngineInstanceState& state);

// The current iteration's uniforms when the record names them for this process (null outside a run and
// while a macro runs).
float* IterationUniforms(const EngineInstanceState& state);
// The strata when the record names them for this process.
LatinHypercubeStrata* Strata(const EngineInstanceState& state);

}  // namespace vxk
