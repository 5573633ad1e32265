// The engine's exports over the stored series of the attached instance: statistics, mode, targets and
// percentiles, the summary graph, graph points and raw values of one input or output, the result filters,
// the convergence handshake and test, and the settings around them. The instance argument selects
// nothing: they act on the instance this process attached to last.
//
// kind: 0 inputs (kept input samples), 1 outputs. sim and index count from 0. A series of a simulation
// under way holds its completed iterations only. The older exports return the process's one result
// record (vxk/sample_result_array.h), element 0 the status; the next such call overwrites it.
#pragma once

#include <stdint.h>

#include "vxk/export.h"
#include "vxk/sample_result_array.h"
#include "vxk/sample_statistics.h"

// Statistics of one series (a negative index i selects input -i-1 whatever the kind), with the active
// filters applied: filtered values are left out, errors counted. Status of the read, or of a target.
VXK_API int16_t VXK4_CalcInputOrOutputStatistics(int32_t inst, int32_t kind, int32_t sim, int32_t index,
                                                 struct SampleStatistics* out);
// An empty sample gives status 0 with the mode at the error marker.
VXK_API int16_t VXK4_CalcInputOrOutputMode(int32_t inst, int32_t kind, int32_t sim, int32_t index, double* mode);
// direction 0: probability of values up to target; otherwise the value at probability target.
VXK_API int16_t VXK4_CalcInputOrOutputTarget(int32_t inst, int32_t kind, int32_t sim, int32_t index, int32_t direction,
                                             double target, double* result);
// Any of statistics, mode, probabilities of nValueTargets values and values at nProbabilityTargets
// probabilities from one read; 0 at once when nothing is asked.
VXK_API int16_t VXK4_CalcAllInputOrOutputStatistics(int32_t inst, int32_t kind, int32_t sim, int32_t index,
                                                    struct SampleStatistics* stats, double* mode, int32_t nValueTargets,
                                                    const double* targetValues, double* probabilities,
                                                    int32_t nProbabilityTargets, const double* targetProbabilities,
                                                    double* values);
// The same with only counts, extremes and mean of the statistics (spread and shape left at the error marker):
// what a live update needs of a variable whose spread no window shows, without a pass over the whole sample.
VXK_API int16_t VXK4_CalcAllInputOrOutputStatisticsNoMoments(int32_t inst, int32_t kind, int32_t sim, int32_t index,
                                                             struct SampleStatistics* stats, double* mode,
                                                             int32_t nValueTargets, const double* targetValues,
                                                             double* probabilities, int32_t nProbabilityTargets,
                                                             const double* targetProbabilities, double* values);
// The sample size of the last VXK_CalcSampleStats or VXK_CalcStats.
VXK_API int32_t VXK4_GetNumStatsPoints(int32_t inst);
VXK_API int32_t VXK_GetNumStatsPoints(void);

// Older exports, the active filters applied and errors and filtered values removed. Statistics 9 x 1:
// status, min, max, mean, stdDev, variance, skewness, kurtosis, number of error values. Percentiles
// 20 x 1: status, values at 0.05 ... 0.95. Mode 2 x 1 (index < 0: input -index-1, else output index).
VXK_API struct SampleResultArray* VXK_CalcSampleStats(int32_t inst, int16_t sim, int16_t input);
VXK_API struct SampleResultArray* VXK_CalcStats(int32_t inst, int16_t sim, int16_t output);
VXK_API struct SampleResultArray* VXK_CalcSamplePercentiles(int32_t inst, int16_t sim, int16_t input);
VXK_API struct SampleResultArray* VXK_CalcPercentiles(int32_t inst, int16_t sim, int16_t output);
VXK_API struct SampleResultArray* VXK_CalcMode(int32_t inst, int16_t sim, int16_t index);
// 2 x 1: status, then the probability of the value target (direction 0) or the value at probability target.
VXK_API struct SampleResultArray* VXK_Target(int32_t inst, int16_t sim, int16_t index, int16_t direction,
                                             double target);
// (points + 1) x 3: row 0 the status, then per point the band (low, mean, high) across the outputs.
VXK_API struct SampleResultArray* VXK_SummaryGraph(int32_t inst, int16_t sim, int16_t firstOutput, int16_t lastOutput,
                                                   double low, double high, int16_t points, double scale,
                                                   double minValue, double maxValue);

// Graph points over [min, max] (graphType 0 relative frequency, 1 cumulative, 2 cumulative above). The
// older two: 202 x 2, row 0 (status, 0), points at most 200. The newer one writes 2 x (points + 1) doubles.
VXK_API struct SampleResultArray* VXK_CalcGraphPoints(int32_t inst, int16_t sim, int16_t output, int16_t graphType,
                                                      int16_t points, double min, double max, double scale);
VXK_API struct SampleResultArray* VXK_CalcSampleGraphPoints(int32_t inst, int16_t sim, int16_t input, int16_t graphType,
                                                            int16_t points, double min, double max, double scale);
VXK_API int16_t VXK4_CalcInputOrOutputGraphPoints(int32_t inst, int32_t kind, int32_t sim, int32_t index,
                                                  int16_t graphType, int32_t points, double min, double max,
                                                  double scale, double* out);
// At most 1000 values of an output, filters applied: (m + 2) x 1, status, m, then the values.
VXK_API struct SampleResultArray* VXK_GetCellData(int32_t inst, int16_t sim, int16_t output, int32_t firstIteration,
                                                  int32_t lastIteration);

// Filtering: mode 0 off, 1 range filters, 2 iteration filter; other modes change nothing.
VXK_API void VXK4_EnableFilters(int32_t inst, int16_t mode);
VXK_API void VXK_EnableFilters(int16_t mode);
// flags: 1 invert (keep the values outside [lower, upper]), 2 the iteration filter built from series index
// (index < 0: input -index-1, else output index). action 0 clears, -1 removes the filter of (sim, index),
// anything else adds one. 0, 12 out of memory, or the status of the read of the iteration filter.
VXK_API int16_t VXK4_SetFilter(int32_t inst, int32_t sim, int32_t index, int32_t flags, double lower, double upper,
                               int16_t action);
VXK_API int16_t VXK_SetFilter(int32_t inst, int16_t sim, int16_t index, int32_t flags, double lower, double upper,
                              int16_t action);

// Settings of the sampling dispatcher's evaluation modes.
VXK_API int16_t VXK4_SetPdfParms(int32_t inst, double value1, double value2, int16_t pointCount, int16_t curveKind);
VXK_API int16_t VXK_SetPdfParms(int32_t inst, double value1, double value2, int16_t pointCount, int16_t curveKind);
// Stores a flag of 0 or more; returns the flag after the call.
VXK_API int16_t VXK4_SetSamplePdfFlag(int32_t inst, int16_t flag);
VXK_API int16_t VXK_SetSamplePdfFlag(int16_t flag);

// Convergence handshake: 0 idle, 1 test requested (by the simulating process), 2 test done (by the results
// program). setFlag exactly 1 stores value; both return the word or frequency after the call.
VXK_API int16_t VXK4_ConvergenceTestState(int32_t inst, int16_t setFlag, int16_t value);
VXK_API int16_t VXK_ConvergenceTestState(int16_t setFlag, int16_t value);
VXK_API int32_t VXK4_ConvergenceTestFreq(int32_t inst, int16_t setFlag, int32_t value);
VXK_API int32_t VXK_ConvergenceTestFreq(int16_t setFlag, int32_t value);
// The iterations of the whole run done when the next test is requested.
VXK_API void VXK4_SetNumLeadingItersDone(int32_t inst, int32_t n);
// Waits (at most 10 seconds) for a requested test, then tests every output of the current simulation and
// writes 7 floats per output into out: min, max, mean, standard deviation, and the relative changes of
// mean, standard deviation and percentiles since the previous test. An output that cannot be tested keeps
// its 7 floats.
VXK_API void VXK4_TestConvergence(int32_t inst, float* out);
VXK_API void VXK_TestConvergence(int32_t inst, float* out);
