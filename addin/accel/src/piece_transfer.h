// Moving a piece's float values between a buffer and the results store: per variable, in runs of
// iterations that stay within one simulation (iteration k of the run is index k mod iterations of
// simulation k / iterations). The buffer holds all iterations of variable 0, then of variable 1, ...
#pragma once

#include <cstdint>
#include <functional>

namespace kestra {

// One store call: (simulation, variable, first index, last index, values); 0 or the store's status.
using PieceRunCall =
    std::function<int16_t(int32_t simulation, int32_t variable, int32_t from, int32_t to, float* values)>;

// Calls `call` for each run of [first, end) of each of `variables`; stops at the first non-zero status.
int16_t ForEachPieceRun(int32_t first, int32_t end, int32_t variables, int32_t iterationsPerSimulation, float* buffer,
                        const PieceRunCall& call);

// The add-in's form: between `buffer` and the engine's store of this run's outputs (`kind` not 0) or
// inputs (0), into the engine with `toEngine`. The inputs are those whose samples the run keeps.
int16_t TransferPieceData(bool toEngine, uint16_t kind, int32_t first, int32_t end, float* buffer);

// The inputs whose samples the engine's run keeps (the inputs marked with VexaCollect(), all or none, as
// the run's collect mode says): those a piece's input values are of.
int32_t SavedInputCount();

}  // namespace kestra
