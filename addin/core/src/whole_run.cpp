// The end of a run (CleanupSim) and the entry points that run a whole simulation: the three steps
// SetupSim4, RunSim4 and CleanupSim4 of the add-in workbooks, and DoSim1 (xDoSim), which does all in one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>

#include "accelerator_link.h"
#include "accelerator_monitor.h"
#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "hidden_statistics_sheet.h"
#include "host_automation.h"
#include "leading_convergence.h"
#include "output_collection.h"
#include "run_state.h"
#include "scan_link.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"
#include "vxk/correlation.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/progress.h"
#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"

namespace kestra {
namespace {

constexpr int16_t kManualCalculation = 3;
constexpr uint32_t kErrorBoxFlags = vexa::win::MB_ICONHAND | vexa::win::MB_TASKMODAL | vexa::win::MB_SETFOREGROUND;
constexpr uint16_t kOutputRangeColumn = 23;  // X

int32_t Handle() { return Addin().engineHandle; }

void SetCancelKey(bool enabled) { CallExcel(xlfCancelKey, nullptr, 1, MakeTempBool(enabled)); }

void RestoreCalculationMode(int16_t mode) {
  if (mode != 0 && GetCalculationMode() != mode) SetCalculationMode(mode);
}

constexpr auto kWatchPause = std::chrono::milliseconds(250);

// Runs the pieces of the schedule until the run is done or stopped; the first failing piece's status. In an
// accelerated run the workers take pieces of the same schedule, and this spreadsheet only watches them when
// it runs none itself.
int16_t RunAllPieces() {
  RunState& run = Run();
  AcceleratorLink* const accelerator = run.accelerated ? Accelerator() : nullptr;
  int16_t status = 0;
  while (status == 0 && !run.runStopped && run.schedule && run.schedule->IterationsDone() < run.schedule->Total()) {
    if (accelerator && !run.localWorkerToo) {
      PollProgressWindow(std::max(run.schedule->IterationsDone(), 1), vexa::win::tickCount());
      if (run.userStopRequested) run.runStopped = true;
      // The workers' iterations are tested here, and the results program's stop is seen here.
      if (TestLeadingDoneIterations() || ENGINE(VXK4_StopSimulation)(Handle(), 0, 0) != 0) run.runStopped = true;
      std::this_thread::sleep_for(kWatchPause);
      continue;
    }
    int32_t first = 0, end = 0;
    if (!run.schedule->TakeNextPiece(true, &first, &end)) break;
    if (accelerator) {
      if (!accelerator->BeginOwnPiece(first, end)) continue;
      status = ENGINE(VXK4_GenerateInputRandomNumbers)(Handle(), end);
    }
    run.pieceRunEnd = first;
    if (status == 0) status = RunPieceOfSim(first, end);
    // Only the iterations the piece ran count: a piece a stop cut short stays open with them, so that a stopped
    // run ends at the iterations it ran, and a worker's answer for the piece is still taken.
    const bool ran = status == 0 || status == kStatusCancelled;
    if (ran && run.schedule->MarkPieceDone(first, run.pieceRunEnd)) run.iterationsCompleted += end - first;
    // A piece done, here or by a worker meanwhile (whose store left the numbers to this run), needs its
    // numbers no more.
    if (accelerator && run.schedule->IsPieceDone(first)) ENGINE(VXK4_FreeInputRandomNumbers)(Handle(), first, end);
    if (accelerator) accelerator->EndOwnPiece();
    // A piece cut short ends the run (stopped, or its outcome known to the optimizer) unless another runner
    // finished it.
    if (run.pieceRunEnd < end && !run.schedule->IsPieceDone(first)) break;
    // The iterations the workers finished while this piece ran may have made tests due.
    if (accelerator && status == 0 && !run.runStopped && TestLeadingDoneIterations()) run.runStopped = true;
  }
  return status;
}

// Whether a whole run is spread over accelerator workers. Statistics functions that read other cells' stored
// values cannot be served by workers: such a run stays on this spreadsheet.
void DecideAcceleration() {
  RunState& run = Run();
  const AcceleratorDecision decision = Accelerator() ? Accelerator()->Decide() : AcceleratorDecision{};
  run.accelerated = decision.accelerated;
  run.localWorkerToo = decision.localWorkerToo;
  run.workerCount = decision.accelerated ? decision.workerCount : 1;
  run.relaysPieces = decision.accelerated && decision.relaysPieces;
  ENGINE(VXK4_SetVexaAcceleratorRunning)(Handle(), run.accelerated);
}

void RefuseAccelerationForStatisticsFunctions() {
  RunState& run = Run();
  int32_t targets = 0;
  if (!run.accelerated || ENGINE(VXK4_SetGetNumCellRefFunctionTargets)(Handle(), 1, 1, &targets) != 0 || targets <= 0)
    return;
  vexa::win::messageBox("VEXAAccelerator cannot be used because of VexaStatistics functions.", "KESTRA32.XLL",
                        vexa::win::MB_ICONINFORMATION | vexa::win::MB_TASKMODAL | vexa::win::MB_SETFOREGROUND);
  run.accelerated = false;
  run.workerCount = 1;
}

// The cell X1 of the calling macro sheet holds the number of output ranges, X2 downwards their names.
int16_t ReadOutputRangeNames() {
  RunState& run = Run();
  run.outputRangeNames.clear();
  XLOPER caller{};
  CallExcel(xlfCaller, &caller, 0);
  uint32_t sheet = 0;
  if (TypeOf(caller) == xltypeRef) sheet = caller.val.mref.idSheet;
  FreeXloper(&caller);
  if (sheet == 0) return kStatusParameterError;
  auto readCell = [sheet](uint16_t row, XLOPER* value) {
    XLMREF area;
    area.count = 1;
    area.reftbl[0] = XLREF{row, row, kOutputRangeColumn, kOutputRangeColumn};
    XLOPER reference{};
    reference.xltype = xltypeRef;
    reference.val.mref.lpmref = &area;
    reference.val.mref.idSheet = sheet;
    ReadCellValue(&reference, value);
  };
  XLOPER count{};
  readCell(0, &count);
  const int32_t names = XloperToLong(&count);
  FreeXloper(&count);
  for (int32_t i = 0; i < names; ++i) {
    XLOPER name{};
    readCell(static_cast<uint16_t>(i + 1), &name);
    char text[260] = "";
    XloperToCString(&name, text, sizeof text);
    FreeXloper(&name);
    run.outputRangeNames.emplace_back(text);
  }
  return 0;
}

}  // namespace

int16_t RunWholeSimulation(int16_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames,
                           int16_t pauseOnError, int16_t updateDisplay, int16_t numOutputs, int32_t seed,
                           int16_t fixedSeed, int16_t samplingType, int16_t collectMode, int16_t optimizer) {
  RunState& run = Run();
  run.runStarted = false;
  // The older road and the optimizer's runs stay on this spreadsheet.
  run.accelerated = false;
  run.workerCount = 1;
  ENGINE(VXK4_SetVexaAcceleratorRunning)(Handle(), 0);
  int16_t status = SetupSim(numSimulations, iterations, macroTiming, macroNames, pauseOnError, updateDisplay,
                            numOutputs, seed, fixedSeed, samplingType, 0, collectMode, optimizer, 0);
  if (status == 0) status = RunAllPieces();
  const int16_t cleanup = CleanupSim();
  return status != 0 ? status : cleanup;
}

void ShowEngineError(int16_t status) {
  char text[1100] = "";
  ENGINE(VXK4_GetErrorMessage)(status, text);
  vexa::win::messageBox(text, Addin().errorCaption, kErrorBoxFlags);
}

}  // namespace kestra

using namespace kestra;

int16_t CleanupSim() {
  RunState& run = Run();
  const int32_t handle = Handle();
  int16_t status = 0;
  if (Accelerator()) {
    // The master's job thread and the workers use the engine's run: they end first.
    if (run.accelerated) Accelerator()->StopMasterJob();
    if (Addin().workerMode) Accelerator()->CloseWorkerBlocks();
  }
  if (run.runStarted) status = ENGINE(VXK4_EndRun)(handle);
  run.runStarted = false;
  ENGINE(VXK4_SetSamplingType)(handle, kSamplingFixed);
  if (run.formulasSubstituted) {
    const int16_t restored = VexaStringSubst(4);
    if (status == 0) status = restored;
    run.formulasSubstituted = false;
  }
  if (!run.optimizerRun) WriteStatisticsToHiddenSheets(StatisticsCache());
  if (run.vexa4Running && Addin().workerMode) ENGINE(VXK4_FreeCorrelations)(handle);
  run.runInProgress = false;
  RestoreCalculationMode(run.savedCalculationMode);
  if (!run.optimizerRun && !Addin().workerMode) SetScreenUpdating(1);
  if (run.driverProgressWindow != 0) ENGINE(ZAZ4_DestroyWindow)(handle, run.driverProgressWindow);
  run.driverProgressWindow = 0;
  if (!run.optimizerRun && !Addin().workerMode) ENGINE(VXK4_SetNumLockState)(run.savedNumLock);
  ENGINE(VXK4_SetSamplingType)(handle, static_cast<uint16_t>(run.savedSamplingType));
  if (run.accelerated && run.numIterations > 0) {
    // A run a convergence test stopped ends at the iterations that test judged, as a run on this spreadsheet
    // alone does; the workers may have finished more by then.
    const int32_t leading = run.convergenceStopCount > 0 ? run.convergenceStopCount
                            : run.schedule               ? run.schedule->CountLeadingDoneIterations()
                                                         : 0;
    const int32_t simulations = leading / run.numIterations;
    ENGINE(VXK4_SetSimStats)
    (handle, simulations, simulations == run.numSimulations ? run.numIterations : leading % run.numIterations);
  }
  SendTreeMessage(2);
  ENGINE(VXK4_SetSimRunning)(handle, 0);
  ENGINE(VXK4_BusyFlag)(handle, 0);
  ENGINE(VXK4_ConvergenceTestState)(handle, 1, 1);
  ENGINE(VXK4_RealTimeResultsState)(handle, 0);
  ENGINE(VXK4_RealTimeResultsFreq)(handle, 0);
  // The next run decides afresh whether it is spread over workers.
  run.accelerated = run.localWorkerToo = run.relaysPieces = false;
  run.workerCount = 1;
  return status;
}

int16_t SetupSim4(int32_t numSimulations, int32_t iterations, int32_t macroTiming, char* macroNames,
                  int32_t pauseOnError, int32_t updateDisplay, int32_t seed, int32_t fixedSeed, int32_t samplingType,
                  int32_t sampleSavingMode) {
  RunState& run = Run();
  const int32_t handle = Handle();
  SetCancelKey(false);
  run.runStarted = false;
  run.savedCalculationModeWholeRun = GetCalculationMode();
  if (run.savedCalculationModeWholeRun != kManualCalculation) SetCalculationMode(kManualCalculation);
  if (seed <= 0) seed = ENGINE(VXK4_RandomSeed)();
  run.vexa4Running = true;
  ENGINE(VXK4_SetVexa4Running)(handle, 1);
  run.optimizerRun = false;
  DecideAcceleration();
  ENGINE(VXK4_InitializeCorrelations)(handle);

  int16_t status = ScanModelForRun(static_cast<int16_t>(sampleSavingMode));
  if (status == 0) {
    run.numInputs = ScannedInputCount();
    ENGINE(VXK4_SetNumInputs)(handle, run.numInputs);
    run.outputRangeNames = ScannedOutputRangeNames();
    int32_t saveMode = sampleSavingMode;
    ENGINE(VXK4_SetGetSimulationSaveInputSamplesMode)(handle, 0, &saveMode);
    RefuseAccelerationForStatisticsFunctions();
    ENGINE(VXK4_ConvergenceTestState)(handle, 1, 0);
    // One stored series per output of the model, as the output collection stores them.
    int32_t inputs = 0, outputs = 0;
    ENGINE(VXK4_GetNumInputsAndOutputs)(handle, 1, &inputs, &outputs);
    status = SetupSim(numSimulations, iterations, static_cast<int16_t>(macroTiming), macroNames,
                      static_cast<int16_t>(pauseOnError), static_cast<int16_t>(updateDisplay),
                      static_cast<int16_t>(outputs), seed, static_cast<int16_t>(fixedSeed != 0),
                      static_cast<int16_t>(samplingType), 0, static_cast<int16_t>(sampleSavingMode), 0, 0);
  }
  if (status != 0) {
    CleanupSim4();
    if (status != kStatusCancelled) ShowEngineError(status);
  }
  return status;
}

int16_t RunSim4(int16_t* resultsReady) {
  RunState& run = Run();
  SetCancelKey(false);
  const uint32_t monitor = run.accelerated ? StartAcceleratorMonitor() : 0;
  const int16_t status = run.accelerated && Excel4WorkbookOpen() ? kStatusExcel4Workbook : RunAllPieces();
  // Closed also when the run could not start, so that no monitor outlives its run.
  CloseAcceleratorMonitor(monitor);
  run.lastRunKind = 0;
  DataSourceMode() = kSourceEngineOnly;
  const bool shown = status != 0 && status != kStatusCancelled && status != kStatusInvalidCorrelation;
  if (shown) ShowEngineError(status);
  if (resultsReady) {
    const bool stoppedInFirst = status == kStatusInvalidCorrelation && run.driverSimulation == 0;
    *resultsReady = shown || stoppedInFirst ? 0 : 1;
  }
  return status;
}

int16_t CleanupSim4() {
  RunState& run = Run();
  SetCancelKey(false);
  const int16_t status = CleanupSim();
  EndScanOfRun();
  ENGINE(VXK4_FreeCorrelations)(Handle());
  run.vexa4Running = false;
  ENGINE(VXK4_SetVexa4Running)(Handle(), 0);
  ClearOutputBlocks();
  RestoreCalculationMode(run.savedCalculationModeWholeRun);
  return status;
}

int16_t DoSim1(int16_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames, int16_t,
               int16_t pauseOnError, int16_t updateDisplay, int32_t, int16_t numOutputs, int16_t seed,
               int16_t samplingType, int16_t, int16_t collectMode) {
  int16_t status = ReadOutputRangeNames();
  if (status != 0) return status;
  OutputAddressList() = Run().outputRangeNames;
  // Above 0: that seed, replayed; 0: a fresh seed, replayed; below 0: a fresh seed.
  const int32_t runSeed = seed > 0 ? seed : ENGINE(VXK4_RandomSeed)();
  const int16_t fixedSeed = seed >= 0 ? 1 : 0;
  status = RunWholeSimulation(numSimulations, iterations, macroTiming, macroNames, pauseOnError, updateDisplay,
                              numOutputs, runSeed, fixedSeed, samplingType, collectMode, 0);
  if (status != 0 && status != kStatusCancelled) ShowEngineError(status);
  return status;
}

int16_t NonSimRecalc() { return ENGINE(VXK4_StartRecalc)(Handle()); }
