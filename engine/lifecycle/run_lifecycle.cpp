// The brackets of a run, its simulations and iterations, and of the macros and recalculations around them.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include <vexa/win/ini.h>

#include "engine_library.h"
#include "engine_strings.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/random_generator.h"
#include "lifecycle/run_services.h"
#include "modelinfo/simulation_names.h"
#include "random_seed.h"
#include "real_time_state.h"
#include "run_tables.h"
#include "shared_blocks.h"
#include "vxk/lifecycle.h"
#include "vxk/sample_statistics.h"

namespace vxk {
namespace {

constexpr int16_t kParameterError = 1;
constexpr int16_t kLockError = 3;
constexpr int16_t kOutOfMemory = 12;
constexpr int16_t kBadMatrix = 37;
// These two are the values of samplingMode that the code here tells apart: a run allocates strata
// for 3, and a macro swaps 3 for 2 while it lasts.
constexpr int16_t kMonteCarlo = 2;
constexpr int16_t kLatinHypercube = 3;
constexpr uint32_t kConvergenceRecordBytes = sizeof(ConvergenceTestRecord);

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// Zero-based position of the current iteration in the whole run, matching the simulations times
// iterations rows of the input number table. With 100 iterations per simulation, simulation 2 at
// iteration 5 gives 2 * 100 + 5 = 205.
int32_t OverallIteration(const EngineInstanceState& state) {
  return state.currentSimulation * state.iterationCount + state.currentIteration;
}

// The tables are looked up through the index held in stratumBitmaps, so the release has to come
// before the two index fields are zeroed. It does no harm when no tables are found.
void DropLatinHypercube(EngineInstanceState& state) {
  if (RunTables* tables = RunTablesAt(state, state.stratumBitmaps)) tables->strata.release();
  state.stratumBitmaps = state.freeStratumCounts = 0;
  state.stratumBitmapBytes = 0;
  state.latinHypercubePosition = 0;
}

// Needs inputCount and strataCount already set for this run. The state's fields are written after
// the allocation succeeds, so a failure leaves them as DropLatinHypercube cleared them. Both index
// fields name the same tables, since the bitmaps and the free counts live in one object.
int16_t AllocateLatinHypercubeStrata(EngineInstanceState& state) {
  RunTables& tables = OwnRunTables(state);
  if (!tables.strata.allocate(state.inputCount, state.strataCount)) return kOutOfMemory;
  state.stratumBitmapBytes = tables.strata.bitmapBytes();
  state.stratumBitmaps = state.freeStratumCounts = RunTablesIndex(state);
  return 0;
}

// Without kept model info the output count is not touched, so the number the caller handed to
// StartRun stands. StartRun therefore stores outputCount before calling this.
void CountRunInputs(EngineInstanceState& state) {
  if (state.modelInfoKept) {
    ModelInfoCounts counts = RunModelInfoCounts(state);
    state.inputCount = counts.inputs;
    state.outputCount = counts.outputs;
    state.collectInputCount = counts.collectInputs;
    state.cellRefTargetCount = counts.cellRefTargets;
  } else {
    state.inputCount = state.atFunctionCount;
    state.collectInputCount = state.functionListCollectCount;
  }
}

// Relies on the counts set by CountRunInputs. Mode 1 with nothing marked for collection, and no
// model info, turns into mode 2: with 12 inputs and a collect count of 0, the mode becomes 2 and
// savedInputCount 12.
void SetSaveInputSamplesMode(EngineInstanceState& state, int16_t saveMode) {
  state.saveInputSamplesMode = saveMode;
  if (saveMode == 1 && !state.modelInfoKept && state.collectInputCount == 0) state.saveInputSamplesMode = 2;
  switch (state.saveInputSamplesMode) {
    case 0: state.savedInputCount = 0; break;
    case 1: state.savedInputCount = state.collectInputCount; break;
    case 2: state.savedInputCount = state.inputCount; break;
    default: break;  // other modes keep the count as it was
  }
}

// The per-run tables of this process: the iteration's uniforms and the input random numbers of every
// overall iteration. False when they cannot be had (or the run's counts make no table).
bool AllocateRunTables(EngineInstanceState& state) {
  // A negative count would turn into a huge size in the conversions to size_t below.
  if (state.simulationCount < 0 || state.iterationCount < 0 || state.inputCount < 0) return false;
  RunTables& tables = OwnRunTables(state);
  const int32_t index = RunTablesIndex(state);
  try {
    // At least one entry is kept, so a run without inputs still has a table behind its index.
    tables.iterationUniforms.assign(std::max(state.inputCount, 1), UnsetUniform());
    lastFoundRunTables = LastFoundRunTables{};  // the uniforms may lie elsewhere now
    state.iterationUniforms = index;
    state.generatedIterations = 0;
    // One row per overall iteration. The cast on the first factor makes the product a size_t: 3
    // simulations of 1000 iterations give 3000 rows.
    tables.inputNumbers.reset(static_cast<std::size_t>(state.simulationCount) * state.iterationCount,
                              static_cast<std::size_t>(std::max(state.inputCount, 0)));
    state.inputNumberTable = index;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    // The standard containers throw this for a size beyond their maximum. It is answered like a
    // lack of memory, so neither exception reaches the exported functions.
    return false;
  }
  return true;
}

// clear() alone would keep the capacity, hence the request to shrink. The remembered lookup is
// reset because it may refer to the storage just given up, and the index is zeroed even when no
// tables were found.
void FreeIterationUniforms(EngineInstanceState& state) {
  if (RunTables* tables = RunTablesAt(state, state.iterationUniforms)) {
    tables->iterationUniforms.clear();
    tables->iterationUniforms.shrink_to_fit();
    lastFoundRunTables = LastFoundRunTables{};
  }
  state.iterationUniforms = 0;
}

// Order matters here: counts first, then the save mode that depends on them, then the allocations
// sized by them. The run is marked active after every allocation has succeeded, and each failure
// from the run tables on frees the iteration uniforms before returning its status.
int16_t StartRun(EngineInstanceState& state, int32_t simulations, int32_t iterations, int32_t strata, int32_t outputs,
                 int16_t saveMode) {
  FreeIterationUniforms(state);
  state.runStartTime = Now();
  state.simulationCount = simulations;
  state.iterationCount = iterations;
  state.outputCount = outputs;
  state.currentSimulation = state.currentIteration = 0;
  DropLatinHypercube(state);
  // A strata count of 0 or less means one stratum per iteration: 500 iterations with strata 0 give
  // 500 strata.
  state.strataCount = strata > 0 ? strata : iterations;
  state.correlationError = 0;
  state.listSimulationSeen = 0;
  modelinfo::FreeSimulationNames(state);  // a new run names its simulations afresh
  CountRunInputs(state);
  // The run keeps its own copy because samplingMode can change while it is going, through
  // VXK4_SetSamplingType or a macro. EndRun decides by this copy whether there are strata to drop.
  state.runSamplingMode = state.samplingMode;
  SetSaveInputSamplesMode(state, saveMode);

  if (!RunSizeOf(state).fits()) return kOutOfMemory;  // results that would pass the store's limit
  if (!AllocateRunTables(state)) {
    FreeIterationUniforms(state);
    return kOutOfMemory;
  }
  OwnRunTables(state).constantInputs = state.modelInfoKept ? RunConstantInputs(state) : std::vector<bool>{};
  ForgetPreparedInputs();
  state.convergenceIterationsDone = 0;
  state.convergenceRecords = FreeSharedBlock(state.convergenceRecords);  // of a run that was never ended
  // The bound keeps the 32-bit byte count from wrapping. If a record took 100 bytes, up to
  // 42949672 outputs would pass. Beyond the bound nothing is allocated, and the handle keeps what
  // FreeSharedBlock returned for the test below.
  if (state.outputCount <= static_cast<int32_t>(UINT32_MAX / kConvergenceRecordBytes))
    state.convergenceRecords =
        AllocateSharedBlock(static_cast<uint32_t>(std::max(state.outputCount, 0)) * kConvergenceRecordBytes);
  if (!state.convergenceRecords) {
    FreeIterationUniforms(state);
    return kOutOfMemory;
  }
  if (state.runSamplingMode == kLatinHypercube) {
    if (int16_t status = AllocateLatinHypercubeStrata(state)) {
      FreeIterationUniforms(state);
      return status;
    }
  }
  if (int16_t status = CreateResultsStore(state)) {
    FreeIterationUniforms(state);
    return status;
  }
  // The whole generator state is copied. If nothing was drawn since seeding, the copy still has
  // initPending set, and a seed of 1 or more builds the same table from it later.
  state.savedRandomState = state.randomState;

  // Plain concatenation adds no separator, so tempDirectory has to end with one. The error_code
  // form of remove does not throw when the file is absent, and a failed removal does not stop the
  // run.
  CopyText(std::string(state.tempDirectory) + "CORRMAT.MTX", state.corrmatFileName, kPathLength);
  std::error_code ignored;
  std::filesystem::remove(state.corrmatFileName, ignored);
  state.keepOldRandomNumbers =
      vexa::win::getProfileInt("VEXA DEFAULTS", "KeepOldRandomNumbers", 0, kIniFile) != 0 ? 1 : 0;
  state.simulationActive = 1;
  state.runComplete = 0;
  SetRealTimeResultsState(state, 1);
  return 0;
}

// The parts that are found through the run tables' indexes, the uniforms, input numbers and
// strata, are let go before DropRunTables discards the tables themselves.
int16_t EndRun(EngineInstanceState& state) {
  state.simulationActive = 0;
  SetRealTimeResultsState(state, 0);
  if (!state.optimizerRunning) FreeCorrelationGroupMemory(state);
  FreeIterationUniforms(state);
  // The range spans every possible overall iteration. The table's index is cleared after this
  // call, not before it.
  VXK4_FreeInputRandomNumbers(state.instanceHandle, 0, INT32_MAX);
  state.inputNumberTable = 0;
  CloseResultsStore(state);
  if (state.runSamplingMode == kLatinHypercube) DropLatinHypercube(state);
  // Nothing of the run is left in this process (macro brackets may still name the uniforms).
  state.macroSavedIterationUniforms = 0;
  DropRunTables(state);
  // These records sit in a shared block, outside this process's run tables, so dropping the tables
  // does not free them.
  state.convergenceRecords = FreeSharedBlock(state.convergenceRecords);
  state.runEndTime = Now();
  // A multi-way group size is chosen per what-if run: the next run starts with none set.
  state.varyMultiGroupSize = -1;
  return 0;
}

// The numbers of the overall iteration are taken first. If that fails, its status is returned and
// neither the results nor the correlation pairs have been reset.
int16_t StartIter(EngineInstanceState& state) {
  if (int16_t status = TakeIterationNumbers(state, OverallIteration(state))) return status;
  PresetIterationResults(state);
  if (!ResetCorrelationPairsForIteration(state)) return kLockError;
  state.pendingIndepPair = state.pendingDepPair = -1;
  return 0;
}

// Runs the operation on the attached instance, or returns `refused` when there is none. The type
// of `refused` follows from the operation's return type, so the lambda alone fixes what is
// returned. The exported functions leave their instance argument unnamed because the attached
// instance is used instead.
template <typename Operation>
auto OnAttached(Operation operation, decltype(operation(std::declval<EngineInstanceState&>())) refused) {
  EngineInstanceState* state = AttachedInstance();
  return state ? operation(*state) : refused;
}

}  // namespace
}  // namespace vxk

using namespace vxk;

int16_t VXK4_SetSamplingType(int32_t, uint16_t mode) {
  return OnAttached([&](EngineInstanceState& s) { return s.samplingMode = static_cast<int16_t>(mode), int16_t{0}; },
                    kParameterError);
}
int16_t VXK_SetSamplingType(int32_t inst, uint16_t mode) { return VXK4_SetSamplingType(inst, mode); }

int16_t VXK4_GetSamplingType(int32_t) {
  return OnAttached([](EngineInstanceState& s) { return s.samplingMode; }, int16_t{0});
}
int16_t VXK_GetSamplingType(int32_t inst) { return VXK4_GetSamplingType(inst); }

int16_t VXK4_SetSeed(int32_t, int32_t seed, uint16_t fixed) {
  return OnAttached(
      [&](EngineInstanceState& s) {
        // The absolute value of INT32_MIN does not fit in an int32_t, so that seed becomes
        // INT32_MAX. Others just lose their sign: -5 becomes 5.
        int32_t value = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
        s.fixedSeed = fixed != 0;
        // Zero asks for a generated seed. The value found here is the one recorded in runSeed, so
        // the seed really used can be read back.
        if (value == 0) value = RandomSeed();
        // This marks the generator as pending; its table is built at the next draw.
        SeedRandomState(s.randomState, value);
        s.runSeed = s.seedCopy = value;
        s.runSeedFixed = s.fixedSeed;
        return int16_t{0};
      },
      kParameterError);
}
// The sign carries the fixed flag: -7 seeds with 7 and is not fixed, while 7 gives the same seed
// and is fixed.
int16_t VXK_SetSeed(int32_t inst, int16_t seed) { return VXK4_SetSeed(inst, seed, seed >= 0); }

int16_t VXK4_StartRun(int32_t, int32_t simulations, int32_t iterations, int32_t strata, int32_t outputs,
                      int16_t saveSamplesMode) {
  return OnAttached(
      [&](EngineInstanceState& s) { return StartRun(s, simulations, iterations, strata, outputs, saveSamplesMode); },
      kParameterError);
}
// Outputs and strata come in the opposite order to VXK4_StartRun and are swapped here. The last
// argument is ignored, and save mode 0 means no input samples are saved.
int16_t VXK_StartRun(int32_t inst, int16_t simulations, int32_t iterations, int16_t outputs, int32_t strata, int16_t) {
  return VXK4_StartRun(inst, simulations, iterations, strata, outputs, 0);
}

int16_t VXK4_EndRun(int32_t) {
  return OnAttached([](EngineInstanceState& s) { return EndRun(s); }, kParameterError);
}
int16_t VXK_EndRun(int32_t inst) { return VXK4_EndRun(inst); }

int16_t VXK4_StartSim(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        s.currentIteration = 0;
        if (!s.correlationListActive) MarkCorrelationGroupsForRegeneration(s);
        if (auto* records = LockSharedBlock<uint8_t>(s.convergenceRecords)) {
          // The product is taken in 64 bits so it cannot wrap, and the clearing stops at the
          // block's real size should outputCount have grown since the block was allocated. If the
          // lock yields no pointer, the clearing is skipped.
          const uint64_t wanted = static_cast<uint64_t>(std::max(s.outputCount, 0)) * kConvergenceRecordBytes;
          std::fill_n(records, std::min<uint64_t>(wanted, SharedBlockSize(s.convergenceRecords)), uint8_t{0});
        }
        s.varyMultiResetPending = 1;
        return int16_t{0};
      },
      kParameterError);
}
int16_t VXK_StartSim(int32_t inst) { return VXK4_StartSim(inst); }

int16_t VXK4_EndSim(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        s.currentSimulation += 1;
        // currentSimulation counts from 0 and has just been advanced, so with 3 simulations the
        // third call compares 3 with 3 and completes the run.
        s.runComplete = s.currentSimulation == s.simulationCount;
        return int16_t{0};
      },
      kParameterError);
}
int16_t VXK_EndSim(int32_t inst) { return VXK4_EndSim(inst); }

int16_t VXK4_StartIter(int32_t) {
  return OnAttached([](EngineInstanceState& s) { return StartIter(s); }, kParameterError);
}
int16_t VXK_StartIter(int32_t inst) { return VXK4_StartIter(inst); }

int16_t VXK4_EndIter(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        // Taken before currentIteration advances, so it still names the iteration that is ending.
        const int32_t n = OverallIteration(s);
        // The master of a run spread over workers keeps them until the iteration's piece is done: the piece
        // it runs may be handed to a worker as well, which must be sent every number of it.
        if (!s.acceleratorRunning) LetGoOfIterationNumbers(s, n);
        WriteInputSamples();
        s.currentIteration += 1;
        // The matrix error is reported after the iteration has been counted, so the position
        // advances even then. StartRun resets correlationError.
        return s.correlationError > 0 ? kBadMatrix : int16_t{0};
      },
      kParameterError);
}
int16_t VXK_EndIter(int32_t inst) { return VXK4_EndIter(inst); }

int16_t VXK4_StartRecalc(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        s.correlationPairCount = s.correlationGroupCount = 0;
        s.pendingIndepPair = s.pendingDepPair = -1;
        s.simulationActive = 0;
        return int16_t{0};
      },
      kParameterError);
}
int16_t VXK_StartRecalc(int32_t inst) { return VXK4_StartRecalc(inst); }

// Only the outermost macro saves the run's state: a macro samples by Monte Carlo from the generator and
// keeps its hands off the strata and the iteration's uniforms.
int16_t VXK4_StartMacro(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        // The depth is counted before returning, so nested macros balance with their ends. A
        // second save here would overwrite the run's values with the macro's own.
        if (s.macroDepth++ != 0) return int16_t{0};
        s.macroSavedLatinHypercube = s.samplingMode == kLatinHypercube;
        if (s.macroSavedLatinHypercube) s.samplingMode = kMonteCarlo;
        s.macroSavedSaveInputSamplesMode = s.saveInputSamplesMode;
        s.saveInputSamplesMode = 0;
        s.macroSavedIterationUniforms = s.iterationUniforms;
        s.iterationUniforms = 0;
        s.macroSavedSimulationActive = s.simulationActive;
        s.simulationActive = 0;
        return int16_t{0};
      },
      kParameterError);
}
int16_t VXK_StartMacro(int32_t inst) { return VXK4_StartMacro(inst); }

int16_t VXK4_EndMacro(int32_t) {
  return OnAttached(
      [](EngineInstanceState& s) {
        // With two macros open, the first end takes the depth from 2 to 1 and returns; the second
        // reaches 0 and restores.
        if (s.macroDepth <= 0 || --s.macroDepth != 0) return int16_t{0};  // unmatched, or an inner macro
        // Restored only if the macro replaced Latin hypercube. Otherwise a sampling mode set
        // during the macro stays in force.
        if (s.macroSavedLatinHypercube) s.samplingMode = kLatinHypercube;
        s.saveInputSamplesMode = s.macroSavedSaveInputSamplesMode;
        s.iterationUniforms = s.macroSavedIterationUniforms;
        s.simulationActive = s.macroSavedSimulationActive;
        return int16_t{0};
      },
      kParameterError);
}
int16_t VXK_EndMacro(int32_t inst) { return VXK4_EndMacro(inst); }

// Zero lends the run's active flag and uniforms back inside a macro, and any other value takes
// them away again. Depth, sampling mode and save mode are left alone. The values come from the
// outermost VXK4_StartMacro; EndRun zeroes the saved uniforms index, so an ended run's tables are
// not named again.
void VXK4_MacroRecalc(int16_t suspend) {
  EngineInstanceState* s = AttachedInstance();
  if (!s) return;
  if (suspend == 0) {
    s->simulationActive = s->macroSavedSimulationActive;
    s->iterationUniforms = s->macroSavedIterationUniforms;
  } else {
    s->simulationActive = 0;
    s->iterationUniforms = 0;
  }
}
void VXK_MacroRecalc(int16_t suspend) { VXK4_MacroRecalc(suspend); }
