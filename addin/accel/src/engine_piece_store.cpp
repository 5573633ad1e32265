/*
 * Feeds a piece from the bound engine: its random inputs are generated and copied out as raw float
 * bytes, and its results go back through TransferPieceData. A non-zero engine status ends the step
 * and is handed to the caller.
 */
#include "engine_piece_store.h"

#include "addin_state.h"
#include "engine_binding.h"
#include "piece_transfer.h"
#include "run_state.h"
#include "vxk/lifecycle.h"

namespace kestra {
namespace {

int32_t Handle() { return Addin().engineHandle; }

}  // namespace

uint32_t EnginePieceStore::InputCount() const { return static_cast<uint32_t>(Run().numInputs); }
uint32_t EnginePieceStore::OutputCount() const { return static_cast<uint32_t>(Run().numOutputs); }
uint32_t EnginePieceStore::SavedInputCount() const { return static_cast<uint32_t>(kestra::SavedInputCount()); }

int16_t EnginePieceStore::InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) {
  {
    // Held for the generation alone: the scope closes before the buffer is sized and filled.
    std::lock_guard held(SamplingTypeLock());
    if (int16_t status = ENGINE(VXK4_GenerateInputRandomNumbers)(Handle(), end)) return status;
  }
  // Straight into the piece's buffer (from the allocator, so aligned for floats).
  bytes.resize(static_cast<size_t>(end - first) * InputCount() * sizeof(float));
  return ENGINE(VXK4_GetInputRandomNumbers)(Handle(), first, end, reinterpret_cast<float*>(bytes.data()));
}

int16_t EnginePieceStore::StoreResults(int32_t first, int32_t end, std::span<float> outputs, std::span<float> inputs) {
  // Kind 1 is outputs, kind 0 saved inputs; inputs follow only when given and the outputs went in.
  int16_t status = TransferPieceData(true, 1, first, end, outputs.data());
  if (status == 0 && !inputs.empty()) status = TransferPieceData(true, 0, first, end, inputs.data());
  return status;
}

void EnginePieceStore::FreeInputs(int32_t first, int32_t end) {
  // The piece starting at ownPiece_ keeps its inputs in the engine.
  if (ownPiece_ != first) ENGINE(VXK4_FreeInputRandomNumbers)(Handle(), first, end);
}

}  // namespace kestra
