// Collection of every output value after each recalculation of a run into the engine's results store:
// by blocks of adjacent output cells (one spreadsheet call per block), or by address texts (one call per
// output, values sent in batches of 250); then the cells the statistics functions read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/xll/xloper.h>

namespace kestra {

struct OutputBlock {
  uint32_t sheetId;
  uint32_t firstCell;  // row x 65536 + column, 0-based
  uint32_t lastCell;
  uint32_t count;  // 1 to 256 outputs
};

inline constexpr uint32_t kMaxBlockOutputs = 256;
inline constexpr int kOutputBatch = 250;
inline constexpr int16_t kBufferAppend = 0;
inline constexpr int16_t kBufferReset = 1;
inline constexpr int16_t kBufferSend = -1;  // 65535 as the unsigned mode

std::vector<OutputBlock>& OutputBlockList();
std::vector<std::string>& OutputAddressList();

// The first unusable output value of the last collection.
struct OutputErrorReport {
  bool flag = false;
  std::string text;   // reference text of the block, or the output's address text
  int32_t index = 0;  // position of the value in it, row by row
};
OutputErrorReport& OutputError();

// Merges the outputs of model-information set 1 into blocks; the engine's code.
int16_t PrepareOutputBlocks();
void ClearOutputBlocks();
// Both read Run().driverSimulation and Run().driverIteration; the engine's code.
int16_t CollectOutputsByBlock();
int16_t CollectOutputsByAddress();
int16_t BufferOutputValue(const XLOPER* value, int16_t mode);
int16_t CollectCellRefTargets();

}  // namespace kestra
