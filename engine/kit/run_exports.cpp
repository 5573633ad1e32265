// The run, simulation and iteration brackets of a kit program: the engine's lifecycle plus what the
// spreadsheet's simulation driver does around it, including the handshakes with the results program.
// Every wait for the results program is bounded (ResultsProgramWaitMs) and ends early when the results
// program cancels.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>
#include <vexa/win/window_registry.h>

#include "engine_library.h"
#include "engine_strings.h"
#include "kit_state.h"
#include "shared_blocks.h"
#include "vxk/developer_kit.h"
#include "vxk/floating_point_array.h"
#include "vxk/held_by_question.h"
#include "vxk/lifecycle.h"
#include "vxk/progress.h"
#include "vxk/results_store.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

using namespace vxk;
using namespace vxk::kit;

namespace {

// The start word.
constexpr int16_t kWordIdle = 0;
constexpr int16_t kWordKitAsks = 2;
constexpr int16_t kWordPreparing = 10;
constexpr int16_t kWordCancelled = 9;
constexpr int16_t kRead = -1;

// The real-time and convergence words.
constexpr int16_t kRealTimeRedrawn = 1;
constexpr int16_t kRealTimePaused = 2;
constexpr int16_t kRealTimeRequested = 3;
constexpr int16_t kConvergenceIdle = 0;
constexpr int16_t kConvergenceRequested = 1;
constexpr int16_t kConvergenceDone = 2;
constexpr int16_t kSetOnOne = 1;

constexpr int kStringNotResponding = 26;
constexpr int kStringHaltSimulation = 27;
constexpr int kStringSimulating = 32;

constexpr int16_t kSaveAllInputSamples = 2;
constexpr auto kStartPoll = std::chrono::milliseconds(100);
constexpr auto kIterationPoll = std::chrono::milliseconds(1);

// Polls `done` every `poll` until it holds or `limitMs` have passed; whether it held.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds poll, uint32_t limitMs) {
  const uint32_t start = vexa::win::tickCount();
  for (;;) {
    if (done()) return true;
    if (vexa::win::tickCount() - start >= limitMs) return false;
    std::this_thread::sleep_for(poll);
  }
}

bool ResultsWindowOpen() {
  return vexa::win::findWindow(std::nullopt, "VEXA") != 0 || vexa::win::findWindow(std::nullopt, "VEXA - Results") != 0;
}

// Hands the start to the results program: 0 when it is ready, 44 when it cancelled or did not answer.
int16_t HandStartToResultsProgram(const EngineInstanceState& state) {
  const uint32_t limitMs = ResultsProgramWaitMs();
  VDK_SimShouldStart(kWordKitAsks);
  const bool seen = WaitFor([] { return VDK_SimShouldStart(kRead) != kWordKitAsks; }, kStartPoll, limitMs);
  const bool prepared =
      seen && WaitFor([] { return VDK_SimShouldStart(kRead) != kWordPreparing; }, kStartPoll, limitMs);
  if (!prepared) {
    vexa::win::messageBox(LoadEngineString(kStringNotResponding), state.errorCaption, vexa::win::MB_OK);
    VDK_SimShouldStart(kWordCancelled);
  }
  return VDK_SimShouldStart(kRead) == kWordCancelled ? kCancelled : kOk;
}

void CloseProgressWindow(EngineInstanceState& state) {
  if (state.kitProgressWindow == 0) return;
  ZAZ4_DestroyWindow(state.instanceHandle, state.kitProgressWindow);
  state.kitProgressWindow = 0;
}

void OpenProgressWindow(EngineInstanceState& state) {
  const int32_t iterations = state.autoIterations ? -state.iterationCount : state.iterationCount;
  state.kitProgressWindow = ZAZ4_CreateWindow(state.instanceHandle, 0, state.simulationCount, iterations, 0);
  if (state.kitProgressWindow != 0)
    ZAZ4_SetWindowText(state.instanceHandle, LoadEngineString(kStringSimulating).c_str(), nullptr, nullptr, nullptr,
                       nullptr);
}

int32_t OverallIteration(const EngineInstanceState& state) {
  return state.currentSimulation * state.iterationCount + state.currentIteration;
}

// Asks the results program to redraw when it is paused or when the frequency says so, and waits until it
// has, until it turns real-time updates off, or until the time is up.
void RequestRealTimeUpdate(int32_t overall, uint32_t limitMs) {
  const int32_t instance = InstanceHandle();
  const int32_t frequency = VXK4_RealTimeResultsFreq(instance, kRead);
  const int16_t realTime = VXK4_RealTimeResultsState(instance, kRead);
  const bool due = frequency > 0 && (overall + 1) % frequency == 0 && overall != Kit().lastRealTimeIteration;
  if (realTime != kRealTimePaused && !due) return;
  VXK4_RealTimeResultsState(instance, kRealTimeRequested);
  WaitFor(
      [instance] {
        return VXK4_RealTimeResultsState(instance, kRead) == kRealTimeRedrawn ||
               VXK4_RealTimeResultsFreq(instance, kRead) <= 0;
      },
      kIterationPoll, limitMs);
  Kit().lastRealTimeIteration = overall;
}

// Asks the results program for a convergence test every `frequency` iterations of a simulation and waits
// until it is done, until the results program asks to stop, or until the time is up; the real-time
// update is served meanwhile.
void RequestConvergenceTest(const EngineInstanceState& state, int32_t overall, uint32_t limitMs) {
  const int32_t instance = state.instanceHandle;
  const int32_t frequency = VXK4_ConvergenceTestFreq(instance, 0, 0);
  if (frequency <= 0 || state.currentIteration % frequency != 0) return;
  VXK4_ConvergenceTestState(instance, kSetOnOne, kConvergenceRequested);
  const uint32_t start = vexa::win::tickCount();
  WaitFor(
      [&] {
        if (VXK4_ConvergenceTestState(instance, 0, 0) == kConvergenceDone) return true;
        if (VXK4_StopSimulation(instance, 0, 0) == 1) return true;
        RequestRealTimeUpdate(overall, limitMs - std::min(limitMs, vexa::win::tickCount() - start));
        return false;
      },
      kIterationPoll, limitMs);
  VXK4_ConvergenceTestState(instance, kSetOnOne, kConvergenceIdle);
}

// Stores every output's values of this iteration in definition order (after the store's output start);
// the first failing status.
int16_t StoreOutputs(EngineInstanceState& state) {
  const int32_t instance = state.instanceHandle;
  int16_t code = kOk;
  const auto* handles = LockSharedBlock<CorvMemHandle>(state.kitOutputList.array);
  std::vector<unsigned char> buffer;
  for (int32_t k = 0; handles != nullptr && k < state.kitOutputList.count && code == kOk; ++k) {
    const KitOutputRecord* output = RecordAt<KitOutputRecord>(handles[k]);
    if (output == nullptr || output->cells < 1) continue;
    const auto cells = static_cast<std::size_t>(output->cells);
    buffer.assign(sizeof(FloatingPointArray) + cells * sizeof(double), 0);
    auto* array = reinterpret_cast<FloatingPointArray*>(buffer.data());
    array->rows = static_cast<uint16_t>(cells);
    array->columns = 1;
    auto* values = buffer.data() + sizeof(FloatingPointArray);
    if (const double* source = OutputValues(*output))
      std::memcpy(values, source, cells * sizeof(double));
    else
      for (std::size_t c = 0; c < cells; ++c) std::memcpy(values + c * sizeof(double), &kErrorDouble, sizeof(double));
    code = VXK4_OutputRange(instance, array, 0);
  }
  VXK4_EndOutput(instance);
  return code;
}

// Asks "Halt simulation?" with the run held for the time the question is up; whether the user halts.
bool AskToHalt(const EngineInstanceState& state) {
  const HeldByQuestion held(
      [instance = state.instanceHandle](int16_t word) { return VXK4_RealTimeResultsState(instance, word); });
  return vexa::win::messageBox(LoadEngineString(kStringHaltSimulation), state.cancelCaption,
                               vexa::win::MB_YESNO | vexa::win::MB_ICONQUESTION | vexa::win::MB_SYSTEMMODAL |
                                   vexa::win::MB_DEFBUTTON2) == vexa::win::IDYES;
}

}  // namespace

int16_t VDK_StartRun(int16_t showProgress) {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return kParameterError;
  const bool handedOver = state->useAtVexaInterface == 1 && ResultsWindowOpen();
  if (handedOver)
    if (int16_t code = HandStartToResultsProgram(*state); code != kOk) return code;

  const int32_t instance = state->instanceHandle;
  Kit().runCancelled = 0;
  state->autoStopped = 0;
  VXK4_BusyFlag(instance, 1);
  if (state->maxLabelledFunctions <= 0) state->maxLabelledFunctions = 1;
  SetUpKitTables(*state, state->maxLabelledFunctions);
  state->atFunctionCount = state->inputCount = state->maxLabelledFunctions;

  int32_t cells = 0;
  if (const auto* handles = LockSharedBlock<CorvMemHandle>(state->kitOutputList.array))
    for (int32_t k = 0; k < state->kitOutputList.count; ++k)
      if (const KitOutputRecord* output = RecordAt<KitOutputRecord>(handles[k])) cells += output->cells;

  if (int16_t code =
          VXK4_StartRun(instance, state->simulationCount, state->iterationCount, 0, cells, kSaveAllInputSamples);
      code != kOk) {
    VXK4_BusyFlag(instance, 0);
    // A results program that took part waits for the run: tell it that none comes.
    if (handedOver) VDK_SimShouldStart(kWordCancelled);
    return code;
  }
  CloseProgressWindow(*state);
  if (showProgress != 0) OpenProgressWindow(*state);
  VXK4_SetSimRunning(instance, 1);
  VXK4_StopSimulation(instance, kSetOnOne, 0);
  VXK4_RealTimeResultsFreq(instance, 0);
  // A frequency left by an earlier results program would make every f-th iteration wait for it.
  VXK4_ConvergenceTestFreq(instance, kSetOnOne, 0);
  VDK_SimShouldStart(kWordIdle);
  return kOk;
}

int16_t VDK_EndRun() {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return kParameterError;
  const int32_t instance = state->instanceHandle;
  const int16_t code = VXK4_EndRun(instance);
  CloseProgressWindow(*state);
  VXK4_SetSimRunning(instance, 0);
  VXK4_BusyFlag(instance, 0);
  VXK4_ConvergenceTestState(instance, kSetOnOne, kConvergenceRequested);
  VXK4_RealTimeResultsState(instance, 0);
  VXK4_RealTimeResultsFreq(instance, 0);
  return code;
}

int16_t VDK_StartSim() { return VXK4_StartSim(InstanceHandle()); }

int16_t VDK_EndSim() {
  const EngineInstanceState* state = Instance();
  if (state == nullptr) return kParameterError;
  if (state->autoStopped != 0 || Kit().runCancelled != 0) return kOk;
  return VXK4_EndSim(state->instanceHandle);
}

int16_t VDK_StartIter() { return VXK4_StartIter(InstanceHandle()); }

int16_t VDK_EndIter() {
  EngineInstanceState* state = Instance();
  if (state == nullptr) return kParameterError;
  const int32_t instance = state->instanceHandle;
  const uint32_t limitMs = ResultsProgramWaitMs();
  const int32_t overall = OverallIteration(*state);
  const int16_t endCode = VXK4_EndIter(instance);
  VXK4_SetNumLeadingItersDone(instance, OverallIteration(*state));
  int16_t code = VXK4_StartOutput(instance);
  if (code == kOk) {
    code = StoreOutputs(*state);
    RequestConvergenceTest(*state, overall, limitMs);
    RequestRealTimeUpdate(overall, limitMs);
    if (code == kOk && state->kitProgressWindow != 0 &&
        ZAZ4_Update(instance, state->currentSimulation, state->currentIteration - 1) != 0 && AskToHalt(*state))
      code = kCancelled;
    if (code == kOk && VXK4_StopSimulation(instance, 0, 0) == 1) {
      state->autoStopped = 1;
      code = kAutoStopped;
    }
  }
  if (code == kCancelled) Kit().runCancelled = 1;
  return endCode != kOk ? endCode : code;
}

VDK_CAPITALS(VDK_StartRun, VDK_STARTRUN)
VDK_CAPITALS(VDK_EndRun, VDK_ENDRUN)
VDK_CAPITALS(VDK_StartSim, VDK_STARTSIM)
VDK_CAPITALS(VDK_EndSim, VDK_ENDSIM)
VDK_CAPITALS(VDK_StartIter, VDK_STARTITER)
VDK_CAPITALS(VDK_EndIter, VDK_ENDITER)
