// The state of a simulation run inside this spreadsheet process: the settings the run was set up with and
// the flags that set-up, the iteration loop, clean-up and the whole-run entry points share.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "piece_schedule.h"

namespace kestra {

// Bits of `macroTiming`: when the user's macros run.
inline constexpr int16_t kMacroBeforeRecalc = 1;
inline constexpr int16_t kMacroAfterRecalc = 2;
inline constexpr int16_t kMacroBeforeSimulation = 4;
inline constexpr int16_t kMacroAfterSimulation = 8;

// Engine status codes the driver gives itself.
inline constexpr int16_t kStatusParameterError = 1;
inline constexpr int16_t kStatusOutOfMemory = 12;
inline constexpr int16_t kStatusInvalidCorrelation = 37;
inline constexpr int16_t kStatusCancelled = 44;
inline constexpr int16_t kStatusBadMacro = 54;
inline constexpr int16_t kStatusExcel4Workbook = 64;

// Sampling types of a run.
inline constexpr int16_t kSamplingFixed = 1;
inline constexpr int16_t kSamplingMonteCarlo = 2;
inline constexpr int16_t kSamplingLatinHypercube = 3;
inline constexpr int16_t kSamplingWhatIf = 9;

struct RunState {
  // Settings of the run, as set-up received them.
  int32_t numSimulations = 0;
  int32_t numIterations = 0;
  bool iterationsNegative = false;
  int16_t macroTiming = 0;
  std::string macroNames;
  int16_t pauseOnError = 0;
  int16_t updateDisplay = 0;
  int16_t numOutputs = 0;
  int32_t seed = 0;
  bool runFixedSeed = false;
  int16_t samplingType = 0;
  int16_t collectMode = 0;
  bool optimizerRun = false;
  bool returnPieceResults = false;

  bool vexa4Running = false;
  // A run spread over accelerator workers: whether this spreadsheet runs pieces too, and the workers the
  // pieces are sized for (1 when not accelerated).
  bool accelerated = false;
  bool localWorkerToo = false;
  int32_t workerCount = 1;
  // Workers of this machine take their pieces through this process, which then holds each piece's numbers
  // several times: the pieces are bounded by what they weigh.
  bool relaysPieces = false;
  std::unique_ptr<PieceOfSimSchedule> schedule;
  bool runStopped = false;
  bool userStopRequested = false;
  int16_t engineStopFlag = 0;
  int32_t iterationsCompleted = 0;
  int32_t lastConvergenceCount = 0;
  // A run spread over workers that a convergence test's answer stopped: the iterations that test judged,
  // where the run ends (0: none).
  int32_t convergenceStopCount = 0;
  int16_t savedSamplingType = 0;
  int16_t savedCalculationMode = 0;
  int16_t savedCalculationModeWholeRun = 0;
  bool savedNumLock = false;
  int32_t driverProgressWindow = 0;
  bool runInProgress = false;
  bool treeMessagesDue = false;   // the tree add-in workbook is open and some open workbook holds a tree
  bool treeTemplateOpen = false;  // the open tree workbook is the template "newdd.xls"
  bool formulasSubstituted = false;
  bool runStarted = false;
  int32_t numInputs = 0;
  std::vector<std::string> outputRangeNames;
  std::string counterCellRef;
  int32_t varyRunCount = 0;
  int32_t multiWayRunCount = 0;
  int16_t lastRunKind = -1;

  // The iteration loop's position, read by the output collection.
  int32_t pieceFirst = 0;
  int32_t pieceEnd = 0;
  // The end of the piece's iterations run so far (pieceFirst: none): short of pieceEnd when a stop cut it short.
  int32_t pieceRunEnd = 0;
  int32_t driverSimulation = 0;
  int32_t driverIteration = 0;
  bool treeCallAfterRecalc = false;
  // The real-time frequency last read, and when (a piece reads it afresh first).
  bool realTimeRead = false;
  int32_t realTimeFrequency = 0;
  uint32_t realTimeReadAt = 0;
  // Kept across runs.
  int32_t lastRealTimeRequestIteration = 0;
  uint32_t lastHaltQuestion = 0;
};

RunState& Run();

// The engine's text for a status, shown with the error caption (hand icon, task-modal, foreground).
void ShowEngineError(int16_t status);

// Runs the user's macro for one timing bit: 0, the engine's macro status, or 54.
int16_t RunUserMacro(int16_t timingBit, const std::string& names);

// Asks the results program to redraw when its real-time state or frequency says so; waits at most 10 s.
// `now` is the tick count just read.
void RequestRealTimeUpdate(int32_t iteration, uint32_t now);

// The convergence test of the run's first `leading` iterations: the results program is asked and given up
// to 10 s.
void RequestConvergenceTest(int32_t leading);

// Progress display and the halt question; `iterationsSoFar` counts from 1, `now` is the tick count just read.
void PollProgressWindow(int32_t iterationsSoFar, uint32_t now);

// Tells an open decision-tree workbook of a run event: 1 set-up, 2 end of run, 3 before and 4 after each
// recalculation.
void SendTreeMessage(int16_t code);

// Held while the engine's sampling type is switched for a moment (the tree message) and while the
// accelerator's job thread draws a piece's random numbers, so that no piece is drawn under the switched type.
std::mutex& SamplingTypeLock();

// Advances the counter cell "=n" to "=n+1" when the run has one.
void BumpCounterCell();

// Sets up, runs and cleans up one whole simulation: 0, 44 when cancelled, or an error code. With the
// optimizer flag the optimizer link takes the place of the output collection.
int16_t RunWholeSimulation(int16_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames,
                           int16_t pauseOnError, int16_t updateDisplay, int16_t numOutputs, int32_t seed,
                           int16_t fixedSeed, int16_t samplingType, int16_t collectMode, int16_t optimizer);

}  // namespace kestra
