// The names of the shared blocks and the stop atom through which a worker thread and its worker
// spreadsheet exchange a job's set-up and pieces, and the layout of a piece's results block.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

inline std::string RangeNamesBlockName(int32_t jobId) {
  return "SetupSim output range names for JobId " + std::to_string(jobId);
}
inline std::string RangeNamesMutexName(int32_t jobId) { return RangeNamesBlockName(jobId) + " mutex"; }

inline std::string PieceInputsBlockName(int32_t jobId, uint32_t processor) {
  return "VexaAccelerator: PieceOfSim Inputs MMF for JobId " + std::to_string(jobId) + ", CPU " +
         std::to_string(processor);
}
inline std::string PieceResultsBlockName(int32_t jobId, uint32_t processor) {
  return "VexaAccelerator: PieceOfSim Results MMF for JobId " + std::to_string(jobId) + ", CPU " +
         std::to_string(processor);
}
inline std::string StopAtomName(int32_t jobId, uint32_t processor) {
  return "Stop whatever you're doing JobId " + std::to_string(jobId) + ", CPU " + std::to_string(processor);
}

// The head of a piece's results block; the piece's output floats follow it when results travel through
// messages, and after them the input floats when inputs are collected.
struct PieceResultsHead {
  uint32_t iterationsPerSimulation;
  uint32_t inputCount;
  uint32_t outputCount;
  int32_t collectInputs;
  uint32_t longestRecalcMs;
};
static_assert(sizeof(PieceResultsHead) == 20);

}  // namespace kestra
