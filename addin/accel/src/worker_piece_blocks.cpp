#include "worker_piece_blocks.h"

#include <cstring>
#include <optional>
#include <system_error>

#include <vexa/win/atoms.h>
#include <vexa/win/shared_memory.h>

#include "accelerator_messages.h"
#include "addin_state.h"
#include "engine_binding.h"
#include "job_object_names.h"
#include "piece_results_block.h"
#include "piece_transfer.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"

namespace kestra {
namespace {

using vexa::win::SharedMemory;

// Kept from piece to piece; made again only when a piece needs more than it holds.
std::optional<SharedMemory>& ResultsBlock() {
  static std::optional<SharedMemory> block;
  return block;
}

int32_t JobId() { return static_cast<int32_t>(Addin().jobId); }

}  // namespace

int16_t ReadWorkerSetupBlock() {
  RunState& run = Run();
  std::optional<SharedMemory> block;
  try {
    block = SharedMemory::open(RangeNamesBlockName(JobId()), SharedMemory::Access::ReadOnly);
  } catch (const std::system_error&) {
  }
  if (!block) return 0;  // a worker without the block runs with empty name lists
  JobSetupRecord setup;
  if (!UnpackRangeNames(static_cast<const uint8_t*>(block->data()), block->size(), setup)) return kStatusBadSetup;
  if (setup.format >= 4) run.vexa4Running = true;
  run.outputRangeNames = setup.outputRanges;
  run.counterCellRef = setup.extraText;
  if (setup.model.empty()) return 0;
  int32_t moved = 0;
  return ENGINE(VXK4_SetGetStreamOrBlobInputOutputInfo)(Addin().engineHandle, 1, 0, 1, setup.model.data(),
                                                        static_cast<uint32_t>(setup.model.size()), &moved);
}

int16_t TakeWorkerPieceInputs(int32_t first, int32_t end) {
  std::optional<SharedMemory> block;
  try {
    block = SharedMemory::open(PieceInputsBlockName(JobId(), Addin().slaveNumber), SharedMemory::Access::ReadOnly);
  } catch (const std::system_error&) {
  }
  if (!block) return 0;  // the engine draws the numbers itself
  const uint64_t needed = static_cast<uint64_t>(end - first) * static_cast<uint64_t>(Run().numInputs) * 4;
  // The engine reads the whole piece: a block too short for it is refused rather than read beyond.
  if (end < first || block->size() < needed) return kStatusBadSetup;
  return ENGINE(VXK4_PutInputRandomNumbers)(Addin().engineHandle, first, end, static_cast<const float*>(block->data()));
}

bool WorkerStopRequested() { return vexa::win::globalFindAtom(StopAtomName(JobId(), Addin().slaveNumber)) != 0; }

int16_t WriteWorkerPieceResults(int32_t first, int32_t end, uint32_t longestRecalcMs) {
  const RunState& run = Run();
  const uint64_t length = static_cast<uint64_t>(end - first);
  const uint64_t outputBytes = run.returnPieceResults ? length * static_cast<uint64_t>(run.numOutputs) * 4 : 0;
  // The inputs whose samples the run keeps, which may be fewer than its inputs (or none).
  const uint32_t inputs = run.returnPieceResults && run.collectMode != 0 ? static_cast<uint32_t>(SavedInputCount()) : 0;
  const uint64_t inputBytes = length * inputs * 4;
  const uint64_t size = sizeof(PieceResultsHead) + outputBytes + inputBytes;
  auto& block = ResultsBlock();
  if (!EnsureResultsBlock(block, JobId(), Addin().slaveNumber, size)) return kStatusOutOfMemory;
  auto* bytes = static_cast<uint8_t*>(block->data());
  const PieceResultsHead head{static_cast<uint32_t>(run.numIterations), inputs, static_cast<uint32_t>(run.numOutputs),
                              run.collectMode, longestRecalcMs};
  std::memcpy(bytes, &head, sizeof head);
  auto* values = reinterpret_cast<float*>(bytes + sizeof head);
  int16_t status = 0;
  if (outputBytes > 0) status = TransferPieceData(false, 1, first, end, values);
  if (status == 0 && inputBytes > 0)
    status = TransferPieceData(false, 0, first, end, values + outputBytes / sizeof(float));
  return status;
}

void CloseWorkerPieceBlocks() { ResultsBlock().reset(); }

}  // namespace kestra
