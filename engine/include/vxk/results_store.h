// The results store of the engine: every kept value of a run (each output in each iteration, and the
// samples of the inputs whose samples are kept) as a 32-bit float in the instance's results temp file,
// mapped by every process that reads or writes it. Layout per simulation: the kept inputs' series, then
// the outputs', then the cell-reference targets', each iterationCount values in iteration order.
//
// kind: 0 inputs, 1 outputs, 2 cell-reference targets. sim, index, from and to count from 0; from and to
// are both included. Reads of iterations not yet computed give the error marker (all bits set).
// Statuses: 0; 5 the text does not fit; 6 the store cannot be opened; 8 a put outside the store; 9 a get
// outside the store; 12 out of memory; 13 no valid data; 70 more than 10 processes use the store at once.
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/floating_point_array.h"
#include "vxk/sample_result_array.h"

VXK_API int16_t VXK4_PutFloatInputOrOutputData(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t from,
                                               int32_t to, const float* values);
// The values of series index to index + count - 1 of one iteration (values[k] to series index + k), with
// one hold of the results mutex: as that many single-value puts, stopping at the first that fails (8).
VXK_API int16_t VXK4_PutFloatIterationData(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t count,
                                           int32_t iteration, const float* values);
// applyFilters non-zero: the active result filters replace removed values by the filtered marker.
VXK_API int16_t VXK4_GetFloatInputOrOutputData(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t from,
                                               int32_t to, float* values, int16_t applyFilters);
// values holds to - from + 1 doubles.
VXK_API int16_t VXK4_GetDoubleInputOrOutputData(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t from,
                                                int32_t to, double* values, int16_t applyFilters);
// The values as text, each followed by "\r" ("Error" and "Filtered" for the markers), in text of size
// bytes (zero included); its length (without the zero) in length when not null.
VXK_API int16_t VXK4_GetStringInputOrOutputData(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t from,
                                                int32_t to, char* text, int32_t size, int32_t* length);
// At most 1000 samples of input index of simulation sim from iteration from to to: rows m + 2, column 1,
// elements status, m, then the values.
VXK_API struct SampleResultArray* VXK_GetSampleValue(int32_t inst, int16_t sim, int16_t index, int32_t from,
                                                     int32_t to);

// The outputs of one iteration, after its end: StartOutput, then OutputRange for each output range in
// output order. mode 1 takes the array's first value only, mode 2 its second (both set the caller's array
// to 1 x 1 with that value first). Values a float cannot hold (magnitude above 3.4028235E38, infinite or
// not a number) are kept as the error marker.
VXK_API int16_t VXK4_StartOutput(int32_t inst);
VXK_API int16_t VXK_StartOutput(int32_t inst);
VXK_API int16_t VXK4_OutputRange(int32_t inst, struct FloatingPointArray* values, int16_t mode);
VXK_API int16_t VXK_OutputRange(int32_t inst, struct FloatingPointArray* values, int16_t mode);
VXK_API int16_t VXK4_EndOutput(int32_t inst);
VXK_API int16_t VXK4_EndRecalc(int32_t inst);
VXK_API int16_t VXK_EndOutput(int32_t inst);
VXK_API int16_t VXK_EndRecalc(int32_t inst);
VXK_API int16_t VXK_EndSaveSamples(int32_t inst);
// Keeps the samples of every input from now on (the store is made anew when the count changes).
VXK_API int16_t VXK_StartSaveSamples(int32_t inst);
