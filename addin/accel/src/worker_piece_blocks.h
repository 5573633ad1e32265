// A worker spreadsheet's side of its worker thread's shared blocks: the set-up its master left, each piece's
// input random numbers handed to the engine, the stop atom, and the piece's results written for the thread.
#pragma once

#include <cstdint>

namespace kestra {

int16_t ReadWorkerSetupBlock();
int16_t TakeWorkerPieceInputs(int32_t first, int32_t end);
bool WorkerStopRequested();
int16_t WriteWorkerPieceResults(int32_t first, int32_t end, uint32_t longestRecalcMs);
void CloseWorkerPieceBlocks();

}  // namespace kestra
