// The functions the add-in exports: the spreadsheet's callbacks and the procedures of its registered
// worksheet functions and commands.
#pragma once

#include <cstdint>

#include <kestra/whole_run.h>
#include <vexa/xll/xloper.h>

namespace vexa::automation {
class Dispatch;
}

KESTRA_API int xlAutoOpen();
KESTRA_API int xlAutoClose();
KESTRA_API int xlAutoAdd();
KESTRA_API int xlAutoRemove();

KESTRA_API void VexaParseCleanup();
KESTRA_API int32_t GetExcelHwnd();
KESTRA_API int32_t GetExcelProcessId();
KESTRA_API int16_t VexaSetApp(int16_t productIndex);
KESTRA_API int16_t VexaButton(int16_t code);
KESTRA_API const char* VexaReturnFullyQualifiedCellAddr(XLOPER* reference);

// Small exports and the range exchange.
KESTRA_API int16_t VexaExec(const char* commandLine);
KESTRA_API const char* VexaGetString();
KESTRA_API int16_t SetProcessPriority(int16_t normal);
KESTRA_API int16_t KestraSetNumRanges(int32_t setIndex, int16_t count);
KESTRA_API int16_t KestraDefineRangeAddr(int16_t setIndex, int16_t index, const char* text);
KESTRA_API int16_t KestraGetSetRange(int16_t setIndex, int16_t mode, double* values);
// Hands the add-in the host's application object; returns it.
KESTRA_API void* SetExcelIDispatch(vexa::automation::Dispatch** object);

// Clicks and drags for the decision-tree workbook.
KESTRA_API int16_t TrackObjectMoves(int16_t flag);
KESTRA_API int16_t RepostButtonMessages(int16_t mode);

// Property functions.
KESTRA_API XLOPER* VexaName(XLOPER* name);
KESTRA_API XLOPER* VexaCollect();
KESTRA_API XLOPER* VexaShift(XLOPER* shift);
KESTRA_API XLOPER* VexaTruncate(XLOPER* minimum, XLOPER* maximum);
KESTRA_API XLOPER* VexaLock();
KESTRA_API XLOPER* VexaFit(int32_t first, int32_t second, const char* text);
KESTRA_API XLOPER* VexaOutput(XLOPER* name, XLOPER* rangeName, XLOPER* position);
// Direct calls of the host (see xloper.h): an output cell's marker of constants.
KESTRA_API int VexaPrepareDirectCall(const void* procedure, const uint64_t* words, int count, VexaDirectCall* direct);
KESTRA_API const char* VexaResultsGraph(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*,
                                        XLOPER*, XLOPER*);

// Statistics functions.
KESTRA_API XLOPER* VexaMin(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaMax(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaRange(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaMean(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaStdDev(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaVariance(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaSkewness(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaKurtosis(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaMode(XLOPER* source, XLOPER* simulation);
KESTRA_API XLOPER* VexaData(XLOPER* source, int32_t dataPoint, XLOPER* simulation);
KESTRA_API XLOPER* VexaTarget(XLOPER* source, double target, XLOPER* simulation);
KESTRA_API XLOPER* VexaPercentile(XLOPER* source, double probability, XLOPER* simulation);

// Input and output names and positions (from 1) in the model.
KESTRA_API XLOPER* VexaInputName(int32_t n);
KESTRA_API XLOPER* VexaOutputName(int32_t n);
KESTRA_API XLOPER* VexaInputIndex(const char* name);
KESTRA_API XLOPER* VexaOutputIndex(const char* name);

// The developer kit's data exports and the whole-run entry points are declared in <kestra/whole_run.h>.

// The simulation driver.
KESTRA_API int16_t SetupSim(int32_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames,
                            int16_t pauseOnError, int16_t updateDisplay, int16_t numOutputs, int32_t seed,
                            int16_t runFixedSeed, int16_t samplingType, int16_t unused, int16_t collectMode,
                            int16_t optimizerRun, int16_t returnPieceResults);
KESTRA_API int16_t RunPieceOfSim(int32_t first, int32_t end);
KESTRA_API int16_t CleanupSim();
// Who this spreadsheet is in an accelerated run, and the piece and iteration it simulates: 69 outside a run,
// 68 when the run is not accelerated.
KESTRA_API int32_t VexaAcceleratorGetMachineNameAndInstanceNumber(char* name, int32_t nameSize, int32_t* instance);
KESTRA_API int32_t VexaAcceleratorGetPieceOfSimParameters(int32_t* pieceStart, int32_t* pieceEnd, int32_t* iteration);
KESTRA_API int16_t DoSim1(int16_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames,
                          int16_t unused5, int16_t pauseOnError, int16_t updateDisplay, int32_t unused8,
                          int16_t numOutputs, int16_t seed, int16_t samplingType, int16_t unused12,
                          int16_t collectMode);
KESTRA_API int16_t NonSimRecalc();
// Window-enumeration callback: posts WM_CLOSE to the window when it is the accelerator monitor's
// ("VexaAccelerator", of that process). Always 1: the enumeration goes on.
KESTRA_API int32_t EnumWindowsToStopVaMonitor(uint32_t window, uint32_t processId);
// Older-road scan and formula substitution around a run.
KESTRA_API int16_t VexaFindFuncs();
KESTRA_API int16_t VexaStringSubst(int16_t mode);
