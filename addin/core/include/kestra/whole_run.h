// The add-in's interface for programs that drive it from outside the spreadsheet, as the add-in workbooks
// do: the whole-run entry points (a simulation of the open workbooks in three steps) and the data exports
// that read the last run's results. A program loads KESTRA32.xll by name and binds these names, each typed
// by its declaration here (decltype(::SetupSim4)).
//
// Simulations, inputs and outputs count from 1. `id` names an input or output (flag 0) or gives its cell
// address (flag 1, as "'[Book.xlsx]Sheet'!$A$1"). Name buffers hold KESTRA_NAME_BUFFER bytes, address buffers
// KESTRA_ADDRESS_BUFFER. Every data export answers a status: 0, 71 (no input or output of that kind has
// that name or address), 72 (index out of range), or the engine's own.
#pragma once

#include <stdint.h>

#include "vxk/model_info.h"
#include "vxk/sample_statistics.h"

#define KESTRA_API extern "C" __attribute__((visibility("default")))

#define KESTRA_NAME_BUFFER VXK_MODEL_INFO_TEXT_BUFFER
#define KESTRA_ADDRESS_BUFFER VXK_MODEL_INFO_ADDRESS_BUFFER

// Sampling types of SetupSim4.
#define KESTRA_SAMPLING_MONTE_CARLO 2
#define KESTRA_SAMPLING_LATIN_HYPERCUBE 3
#define KESTRA_SAMPLING_WHAT_IF 9 /* one iteration per step of the model's vary functions */

// The engine instance of this add-in (the handle its calls into the engine pass).
KESTRA_API int32_t GetKestraInstanceId();

// ---- A whole run: SetupSim4, then RunSim4, then CleanupSim4 (also after a failed RunSim4) ----------------

// Scans the open workbooks for inputs and outputs and prepares the run. seed 0: a fresh seed.
// sampleSavingMode: input samples kept, 0 none, 1 inputs marked Collect, 2 all. A failed setup cleans up.
KESTRA_API int16_t SetupSim4(int32_t numSimulations, int32_t iterations, int32_t macroTiming, char* macroNames,
                             int32_t pauseOnError, int32_t updateDisplay, int32_t seed, int32_t fixedSeed,
                             int32_t samplingType, int32_t sampleSavingMode);
// Runs every iteration of every simulation; *resultsReady (may be null) tells whether results were stored.
KESTRA_API int16_t RunSim4(int16_t* resultsReady);
KESTRA_API int16_t CleanupSim4();
// How many worker hosts of this machine the next whole runs are spread over: 0 runs them here alone, a
// negative count leaves it to KESTRA.INI [VEXAAccelerator Settings]. Always 0.
KESTRA_API int32_t SetAcceleratorWorkers(int32_t workers);
// As SetAcceleratorWorkers, and starts the next run's worker hosts of this machine now, while the caller opens
// its workbooks; hosts that the run does not take end by WaitForAcceleratorWorkers at the latest. Always 0.
KESTRA_API int32_t StartAcceleratorWorkers(int32_t workers);
// The worker hosts of a run spread over them shut down after CleanupSim4, while its results are read; those
// started by StartAcceleratorWorkers only once this is called (or the next run starts), after the caller has
// read the results. Waits until they have ended. A program calls it before it ends. Always 0.
KESTRA_API int32_t WaitForAcceleratorWorkers();

// Serves as a worker the accelerated runs of masters that share a communication directory (other machines
// too): every RemoteJobCheckTime (LocalJobCheckTime when SubmitTo is LocalOnly) it looks for jobs in
// `directory` (null or empty: the accelerator's communication directory) and joins at most MaxNumRemoteJobs of them with `processors` worker hosts each
// (0: one per processor this process may use), until *stop is non-zero. 0 when stopped; 66 when the directory
// does not exist, 67 when it is not writable.
KESTRA_API int32_t ServeAcceleratorJobs(const char* directory, int32_t processors, const volatile int32_t* stop);

// ---- The results of the last run ---------------------------------------------------------------------

KESTRA_API int16_t VexaGetNumDataPoints(int32_t simulation, int32_t* count);
KESTRA_API int16_t VexaGetInputStatistics(const char* id, int16_t flag, int32_t simulation,
                                          SampleStatistics* statistics);
KESTRA_API int16_t VexaGetOutputStatistics(const char* id, int16_t flag, int32_t simulation,
                                           SampleStatistics* statistics);
KESTRA_API int16_t VexaGetInputMode(const char* id, int16_t flag, int32_t simulation, double* mode);
KESTRA_API int16_t VexaGetOutputMode(const char* id, int16_t flag, int32_t simulation, double* mode);
KESTRA_API int16_t VexaGetInputPercentile(const char* id, int16_t flag, int32_t simulation, double probability,
                                          double* value);
KESTRA_API int16_t VexaGetOutputPercentile(const char* id, int16_t flag, int32_t simulation, double probability,
                                           double* value);
// What VexaGetOutputStatistics and a VexaGetOutputPercentile for each of `count` probabilities give, from
// one reading (and sorting) of the output's values: for a program that reports them all.
KESTRA_API int16_t GetOutputStatisticsAndPercentiles(const char* id, int16_t flag, int32_t simulation,
                                                     SampleStatistics* statistics, int32_t count,
                                                     const double* probabilities, double* values);
KESTRA_API int16_t VexaGetInputTarget(const char* id, int16_t flag, int32_t simulation, double target,
                                      double* probability);
KESTRA_API int16_t VexaGetOutputTarget(const char* id, int16_t flag, int32_t simulation, double target,
                                       double* probability);
// `values` holds VexaGetNumDataPoints(simulation) values.
KESTRA_API int16_t VexaGetInputData(const char* id, int16_t flag, int32_t simulation, double* values);
KESTRA_API int16_t VexaGetOutputData(const char* id, int16_t flag, int32_t simulation, double* values);
KESTRA_API int16_t VexaGetNumInputsWithSavedSamples(int32_t* count);
KESTRA_API int32_t VexaSensitivitiesGetNumInputsUsed();
KESTRA_API int16_t VexaStepwiseRegression(const char* id, int16_t flag, int32_t simulation, int32_t* inputs, double* a,
                                          double* b, double* c);
KESTRA_API int16_t VexaOutputToInputsCorrelations(const char* id, int16_t flag, int32_t simulation, int32_t* inputs,
                                                  double* coefficients);
KESTRA_API int16_t VexaFindSignificantInputs(const char* id, int16_t flag, int32_t simulation, int32_t count,
                                             const double* lows, const double* highs, double* significance,
                                             double* medians, double* percentiles);
// The name and the address of the index-th input or output; 72 past the last. Either buffer may be null.
KESTRA_API int16_t VexaGetInputNameAndAddressFromIndex(int32_t index, char* name, char* address);
KESTRA_API int16_t VexaGetOutputNameAndAddressFromIndex(int32_t index, char* name, char* address);
