// Set-up of a simulation run: the run's settings, the spreadsheet made fit for simulating (manual
// calculation, screen updating as asked, fixed values while the model is scanned), the progress window,
// the schedule of pieces and the run started in the engine.
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vexa/win/key_state.h>

#include "accelerator_link.h"
#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "local_strings.h"
#include "output_collection.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "statistics_cache.h"
#include "value_conversion.h"
#include "vxk/correlation.h"
#include "vxk/function_list.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/progress.h"
#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"
#include "what_if_steps.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

constexpr int16_t kManualCalculation = 3;
constexpr int32_t kStrataForUnknownIterations = 10000;
// The nice value of this spreadsheet's thread during an accelerated run: below the job thread and the
// worker hosts, which keep the normal 0.
constexpr int kBelowNormalNice = 5;

// Lowers the calling thread only (a Linux thread has its own nice value); an unprivileged process cannot
// raise it again, and nothing tries to.
void LowerThisThreadPriority() {
  const id_t thread = static_cast<id_t>(gettid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && current < kBelowNormalNice) setpriority(PRIO_PROCESS, thread, kBelowNormalNice);
}

// Whether a workbook holds the calculation sheet of a decision tree ("treeCalc_<n>") or of an influence
// diagram ("inflCalc_<n>"), which the tree functions evaluate at every recalculation.
bool HoldsTreeSheet(const char* workbook) {
  XLOPER sheets{};
  CallExcel(xlfGetWorkbook, &sheets, 2, MakeTempInt(1), MakeTempString(workbook));
  const int count = TypeOf(sheets) == xltypeMulti ? sheets.val.array.rows * sheets.val.array.columns : 0;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    char name[256] = "";
    XloperToCString(&sheets.val.array.lparray[i], name, sizeof name);
    const char* bracket = std::strrchr(name, ']');
    const char* sheet = bracket ? bracket + 1 : name;
    found = strncasecmp(sheet, "treeCalc_", 9) == 0 || strncasecmp(sheet, "inflCalc_", 9) == 0;
  }
  FreeXloper(&sheets);
  return found;
}

// The decision-tree add-in workbook or its template among the open documents, add-in workbooks included:
// DEND.XLA is one, and DOCUMENTS(1) leaves those out. Its messages are due only when an open workbook holds
// a tree or a diagram: `vexa simulate` opens that add-in workbook for every book, and two messages an
// iteration cost a book without trees a fiftieth of its run. Answers whether an open workbook holds one.
bool FindTreeWorkbook() {
  RunState& run = Run();
  bool addinOpen = false, templateOpen = false, treesHeld = false;
  XLOPER documents{};
  CallExcel(xlfDocuments, &documents, 1, MakeTempInt(3));
  const int count = TypeOf(documents) == xltypeMulti ? documents.val.array.rows * documents.val.array.columns : 0;
  for (int i = 0; i < count && !(addinOpen && treesHeld); ++i) {
    char name[256] = "";
    XloperToCString(&documents.val.array.lparray[i], name, sizeof name);
    if (!addinOpen) {
      templateOpen = strcasecmp(name, "newdd.xls") == 0;
      addinOpen = templateOpen || strncasecmp(name, "dend.xla", 8) == 0;
    }
    treesHeld = treesHeld || HoldsTreeSheet(name);
  }
  FreeXloper(&documents);
  run.treeMessagesDue = addinOpen && treesHeld;
  run.treeTemplateOpen = templateOpen;
  return treesHeld;
}

// Texts by message id (0: none); each is copied, as every load reuses the one shared buffer.
void SetProgressTexts(uint16_t caption, uint16_t first, uint16_t second) {
  const std::string c = LocalString(caption);
  const std::string f = first ? LocalString(first) : "";
  const std::string s = second ? LocalString(second) : "";
  ENGINE(ZAZ4_SetWindowText)
  (Addin().engineHandle, c.c_str(), first ? f.c_str() : nullptr, second ? s.c_str() : nullptr, nullptr, nullptr);
}

void CreateProgressWindow(int32_t iterations) {
  RunState& run = Run();
  run.driverProgressWindow = ENGINE(ZAZ4_CreateWindow)(Addin().engineHandle, GetExcelHwnd(), run.numSimulations,
                                                       iterations, run.samplingType == kSamplingWhatIf);
}

int16_t SetupSimulation() {
  RunState& run = Run();
  const int32_t handle = Addin().engineHandle;
  int16_t result = kStatusOutOfMemory;
  run.formulasSubstituted = false;
  run.savedSamplingType = ENGINE(VXK4_GetSamplingType)(handle);
  run.runStopped = false;
  run.lastConvergenceCount = 0;
  run.convergenceStopCount = 0;
  run.iterationsCompleted = 0;
  ENGINE(VXK4_RealTimeResultsFreq)(handle, 0);
  if (Addin().workerMode) {
    // A worker takes the run's output names and model from its master.
    run.outputRangeNames.clear();
    if (Accelerator()) {
      result = Accelerator()->ReadWorkerSetup();
      if (result != 0) return result;
      result = kStatusOutOfMemory;
    }
  }
  ENGINE(VXK4_SetVexa4Running)(handle, run.vexa4Running);

  if (run.vexa4Running) {
    if (Addin().workerMode) ENGINE(VXK4_InitializeCorrelations)(handle);
    result = PrepareOutputBlocks();
  }

  // A simulated tree holds each decision to the branch its last evaluation chose: the trees are evaluated
  // once more before the run, so that a book opened without a calculation (a command line, a worker) runs
  // with the roll-back's decisions rather than with every first branch.
  if (FindTreeWorkbook()) CallExcel(xlcCalculateNow, nullptr, 0);
  SendTreeMessage(1);

  run.userStopRequested = false;
  run.driverProgressWindow = 0;
  ENGINE(VXK4_SetSimRunning)(handle, 1);
  run.runInProgress = true;
  run.engineStopFlag = ENGINE(VXK4_StopSimulation)(handle, 1, 0);

  if (!run.optimizerRun) SetScreenUpdating(0);
  ENGINE(VXK4_SetSamplingType)(handle, kSamplingFixed);
  run.savedCalculationMode = GetCalculationMode();
  if (run.savedCalculationMode != kManualCalculation) SetCalculationMode(kManualCalculation);
  GetExcelHwnd();

  const bool showsWindow = !run.optimizerRun && !Addin().workerMode;
  if (showsWindow) {
    CreateProgressWindow(run.iterationsNegative ? -run.numIterations : run.numIterations);
    if (run.driverProgressWindow != 0) SetProgressTexts(18, 0, 0);
  }

  // A what-if run steps each function by its call index, which the scan and substitution give it.
  const bool scanNeeded = run.samplingType == kSamplingLatinHypercube || run.samplingType == kSamplingWhatIf ||
                          run.collectMode != 0 || (run.runFixedSeed && run.numSimulations > 1);
  const bool olderRoadScan = scanNeeded && !run.optimizerRun && !run.vexa4Running;
  if (olderRoadScan) {
    SetScanForSetup(true);
    result = VexaFindFuncs();
    SetScanForSetup(false);
    if (result != 0) return result;
  }

  // A run of no simulations has nothing to do: refuse it plainly rather than with the initial status.
  if (run.numSimulations <= 0) return kStatusParameterError;
  if (run.samplingType == kSamplingWhatIf) {
    if (run.vexa4Running) {
      result = ListInventoryFunctions();
      if (result != 0) return result;
    }
    if (PrepareWhatIfSteps(&run.varyRunCount, &run.multiWayRunCount)) return kStatusParameterError;
    if (run.varyRunCount != run.numIterations) {
      run.numIterations = run.varyRunCount;
      run.iterationsNegative = false;
      if (run.driverProgressWindow != 0) {
        ENGINE(ZAZ4_DestroyWindow)(handle, run.driverProgressWindow);
        CreateProgressWindow(run.numIterations);
      }
    }
  }

  if (!Addin().workerMode) {
    // An iteration's numbers go to a worker, its outputs (and the inputs' samples the run keeps) come back. Pieces
    // only workers of other machines take (through message files, each hand-over waiting for a look at the file)
    // keep their size.
    const int64_t iterationBytes =
        run.relaysPieces
            ? (int64_t{run.numInputs} * (run.collectMode != 0 ? 2 : 1) + run.numOutputs) * int64_t{sizeof(float)}
            : 0;
    run.schedule = std::make_unique<PieceOfSimSchedule>(
        run.numIterations * run.numSimulations, run.accelerated ? run.workerCount : 1, run.accelerated, iterationBytes);
  }

  if (olderRoadScan) {
    run.formulasSubstituted = true;
    result = VexaStringSubst(3);
    if (result != 0) return result;
  }

  if (run.vexa4Running) {
    int32_t outputs = 0;
    ENGINE(VXK4_GetNumInputsAndOutputs)(handle, 1, &run.numInputs, &outputs);
    // A worker's engine sizes each iteration's random numbers by it, as its master's does.
    if (Addin().workerMode) ENGINE(VXK4_SetNumInputs)(handle, run.numInputs);
  } else {
    ENGINE(VXK4_GetNumSubstitutedFunctions)(handle, &run.numInputs);
  }

  if (!run.optimizerRun) {
    if (!Addin().workerMode) {
      vexa::win::keyPressedSinceLastAsked(vexa::win::Key::NumLock);
      run.savedNumLock = ENGINE(VXK4_GetNumLockState)() != 0;
      ENGINE(VXK4_SetNumLockState)(run.updateDisplay == 0);
    }
    SetScreenUpdating(run.updateDisplay);
  }

  if (run.driverProgressWindow != 0) {
    if (run.samplingType == kSamplingWhatIf)
      SetProgressTexts(19, 39, 40);
    else
      SetProgressTexts(20, 41, 42);
  }
  if (run.vexa4Running) BumpCounterCell();
  if (!scanNeeded && !run.optimizerRun && !run.vexa4Running) run.seed = ENGINE(VXK4_RandomSeed)();

  ENGINE(VXK4_SetSamplingType)(handle, static_cast<uint16_t>(run.samplingType));
  ENGINE(VXK4_SetSeed)(handle, run.seed, run.runFixedSeed);
  const int32_t strata = run.iterationsNegative ? kStrataForUnknownIterations : run.numIterations;
  result =
      ENGINE(VXK4_StartRun)(handle, run.numSimulations, run.numIterations, strata, run.numOutputs, run.collectMode);
  run.runStarted = true;
  // The job opens to workers once the engine's run exists: they are handed its random numbers.
  if (result == 0 && run.accelerated && !Addin().workerMode && Accelerator()) {
    Accelerator()->StartMasterJob();
    // This spreadsheet's own pieces yield to the job thread, which feeds every worker. Threads made from
    // here on inherit the value, so it is lowered only once the job's threads run.
    if (run.accelerated) LowerThisThreadPriority();
  }
  return result;
}

}  // namespace

RunState& Run() {
  static RunState state;
  return state;
}

void BumpCounterCell() {
  const RunState& run = Run();
  if (run.counterCellRef.empty()) return;
  char formula[1100] = "";
  if (!GetCellFormulaText(run.counterCellRef.c_str(), formula, sizeof formula) || formula[0] == '\0') return;
  const long next = std::strtol(formula + 1, nullptr, 10) + 1;
  char text[32];
  std::snprintf(text, sizeof text, "=%ld", next);
  SetCellFormula(run.counterCellRef.c_str(), text);
}

}  // namespace kestra

using namespace kestra;

int16_t SetupSim(int32_t numSimulations, int32_t iterations, int16_t macroTiming, char* macroNames,
                 int16_t pauseOnError, int16_t updateDisplay, int16_t numOutputs, int32_t seed, int16_t runFixedSeed,
                 int16_t samplingType, int16_t, int16_t collectMode, int16_t optimizerRun, int16_t returnPieceResults) {
  RunState& run = Run();
  FreeStatisticsCache(StatisticsCache());
  run.numSimulations = numSimulations;
  run.numIterations = iterations < 0 ? -iterations : iterations;
  run.iterationsNegative = iterations < 0;
  run.macroTiming = macroTiming;
  run.macroNames = macroNames ? macroNames : "";
  run.pauseOnError = pauseOnError;
  run.updateDisplay = updateDisplay;
  run.numOutputs = numOutputs;
  run.seed = seed;
  run.runFixedSeed = runFixedSeed != 0;
  run.samplingType = samplingType;
  run.collectMode = collectMode;
  run.optimizerRun = optimizerRun != 0;
  run.returnPieceResults = returnPieceResults != 0;
  return SetupSimulation();
}
