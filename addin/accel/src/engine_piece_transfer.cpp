// TransferPieceData on the engine the add-in has bound.
#include "addin_state.h"
#include "engine_binding.h"
#include "piece_transfer.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/results_store.h"

namespace kestra {

int16_t TransferPieceData(bool toEngine, uint16_t kind, int32_t first, int32_t end, float* buffer) {
  const RunState& run = Run();
  const int32_t handle = Addin().engineHandle;
  // Any kind but 0 means outputs. Kind 0 counts only the inputs with saved samples, so the
  // caller's buffer must be laid out for that count, not for numInputs.
  const int32_t variables = kind != 0 ? run.numOutputs : SavedInputCount();
  return ForEachPieceRun(
      first, end, variables, run.numIterations, buffer,
      [&](int32_t simulation, int32_t variable, int32_t from, int32_t to, float* values) {
        // One lambda serves both directions, so `buffer` is the source when toEngine is true and
        // the destination otherwise.
        return toEngine
                   ? ENGINE(VXK4_PutFloatInputOrOutputData)(handle, kind, simulation, variable, from, to, values)
                   : ENGINE(VXK4_GetFloatInputOrOutputData)(handle, kind, simulation, variable, from, to, values, 0);
      });
}

int32_t SavedInputCount() {
  int32_t count = 0;
  // An engine failure reads as 0, the same as no saved inputs.
  return ENGINE(VXK4_GetNumInputsWithSavedSamples)(Addin().engineHandle, &count) == 0 ? count : 0;
}

}  // namespace kestra
