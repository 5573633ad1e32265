// The results store's operations for the other parts of the engine: the run's brackets create, close and
// preset it, the sampling dispatcher records input samples, and the exports and the series reader move
// values through TransferValues. Every operation takes the "Vexa Results MMF mutex" itself (in an
// accelerator worker, the worker's own: vxk/instance_mutex_names.h).
#pragma once

#include <cstdint>

#include "instance_state.h"
#include "vxk/floating_point_array.h"

namespace vxk {

inline constexpr int32_t kInputSeries = 0;
inline constexpr int32_t kOutputSeries = 1;
inline constexpr int32_t kCellRefTargetSeries = 2;

// Run start: sizes the instance's temp file for the whole run and maps it in this process, which keeps
// the view until CloseResultsStore. 0, 1 for negative counts, 14 above 2,147,483,647 bytes, 6 when the
// file cannot be opened or mapped, 70 when ten other processes hold views.
int16_t CreateResultsStore(EngineInstanceState& state);
// Run end: drops this process's view; the file and its values stay for the other processes.
void CloseResultsStore(EngineInstanceState& state);
// Iteration start: the current iteration of every series reads as the error marker until written (only
// in a process that holds a view).
void PresetIterationResults(EngineInstanceState& state);
// Keeps the sample of input inputNumber for the current simulation and iteration when the run keeps that
// input's samples, status is 0 and the value is one a float holds (only in a process that holds a view). The samples reach
// the store at WriteInputSamples, or before this process's next other use of the store.
void StoreInputSample(EngineInstanceState& state, int32_t inputNumber, double status, double value);
void WriteInputSamples();

// The values of an output range, row by row, into the outputs nextOutputIndex, nextOutputIndex + 1, ... of
// the iteration just ended (values beyond a float's 3.4028235E38 as the error marker); positions outside the
// store are passed over. 0, 6, 70.
int16_t StoreOutputRange(EngineInstanceState& state, const FloatingPointArray& values);

// The float position of a value in the store, or -1 when kind, sim, iteration or index is outside it.
int64_t ValueIndex(const EngineInstanceState& state, int32_t kind, int32_t sim, int32_t iteration, int32_t index);

enum class Transfer { Put, Get };
// Moves the values of iterations from to end - 1 (end excluded) between buffer and the store. A get of
// the current simulation reads iterations up to the current one; later ones read as the error marker.
// A process without a view opens the store for this call only and reads or writes its file. 0, 8 (put) or
// 9 (get) outside the store, 6, 70.
int16_t TransferValues(EngineInstanceState& state, Transfer direction, int32_t kind, int32_t sim, int32_t from,
                       int32_t end, int32_t index, float* buffer);

// The values of series index, index + 1, ... index + count - 1 at one iteration, in order, under one hold
// of the results mutex. Stops at the first value outside the store (8); the values before it are stored.
// 0, 1 for a negative count, 8, 6, 70.
int16_t PutIterationValues(EngineInstanceState& state, int32_t kind, int32_t sim, int32_t iteration, int32_t index,
                           int32_t count, const float* values);

}  // namespace vxk
