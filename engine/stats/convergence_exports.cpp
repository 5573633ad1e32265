// The convergence handshake between the simulating process and the results program, and the test the
// results program runs on the outputs of the current simulation when asked.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "convergence.h"
#include "engine_mutexes.h"
#include "instance_table.h"
#include "sampling/results_store_operations.h"
#include "shared_blocks.h"
#include "stats/stats_status.h"
#include "vxk/results_store.h"
#include "vxk/series_statistics.h"

using namespace vxk;
using namespace vxk::stats;

namespace {

constexpr std::int16_t kStoreOnFlag = 1;
constexpr std::size_t kSummaryFloats = 7;
// The simulating process gives up on an unanswered test after 10 seconds; so does the test on a request
// that never comes, instead of holding the results program forever.
constexpr auto kRequestWait = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

std::int16_t convergenceTestState(EngineInstanceState& state, std::int16_t setFlag, std::int16_t value) {
  EngineMutexLock lock(EngineMutex::ConvergenceTestState);
  if (setFlag == kStoreOnFlag) {
    state.convergenceTestState = value;
    SignalHandshakeChange();
  }
  return state.convergenceTestState;
}

bool waitForRequest(EngineInstanceState& state) {
  const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
  while (convergenceTestState(state, 0, 0) != kConvergenceTestRequested) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// The outputs' values read by the tests of one simulation of one instance (in the process that tests).
struct TestedSimulation {
  std::int32_t instance = 0;
  std::int32_t simulation = -1;
  std::vector<OrderedOutput> outputs;
};

// The output's values up to iteration n in ascending order, reading only those after the previous test of
// the same simulation: a record whose count is not the one the kept values were tested with (a simulation
// started since, its records cleared) reads the whole sample again. Null without the memory or the values.
const OrderedOutput* orderedOutput(EngineInstanceState& state, std::int32_t output, std::int32_t n,
                                   const ConvergenceTestRecord& record, OrderedOutput& kept) {
  if (record.testsDone != kept.testsDone || record.testsDone == 0 || n < kept.read) kept = OrderedOutput{};
  try {
    std::vector<float> added(static_cast<std::size_t>(n - kept.read));
    if (!added.empty() && VXK4_GetFloatInputOrOutputData(state.instanceHandle, kOutputSeries, state.currentSimulation,
                                                         output, kept.read, n - 1, added.data(), 0) != kStatusOk) {
      kept = OrderedOutput{};
      return nullptr;
    }
    kept.extend(added);
  } catch (const std::bad_alloc&) {
    kept = OrderedOutput{};
    return nullptr;
  }
  kept.read = n;
  return &kept;
}

}  // namespace

int16_t VXK4_ConvergenceTestState(int32_t, int16_t setFlag, int16_t value) {
  EngineInstanceState* state = AttachedInstance();
  return state ? convergenceTestState(*state, setFlag, value) : 0;
}
int16_t VXK_ConvergenceTestState(int16_t setFlag, int16_t value) {
  return VXK4_ConvergenceTestState(0, setFlag, value);
}

int32_t VXK4_ConvergenceTestFreq(int32_t, int16_t setFlag, int32_t value) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 0;
  if (setFlag == kStoreOnFlag && state->convergenceTestFreq != value) {
    state->convergenceTestFreq = value;
    SignalHandshakeChange();
  }
  return state->convergenceTestFreq;
}
int32_t VXK_ConvergenceTestFreq(int16_t setFlag, int32_t value) { return VXK4_ConvergenceTestFreq(0, setFlag, value); }

void VXK4_SetNumLeadingItersDone(int32_t, int32_t n) {
  if (EngineInstanceState* state = AttachedInstance()) state->convergenceIterationsDone = n;
}

void VXK4_TestConvergence(int32_t, float* out) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !out || !waitForRequest(*state)) return;
  auto* records = LockSharedBlock<ConvergenceTestRecord>(state->convergenceRecords);
  if (!records) return;
  const std::size_t outputs = std::min(static_cast<std::size_t>(std::max(state->outputCount, 0)),
                                       SharedBlockSize(state->convergenceRecords) / sizeof(ConvergenceTestRecord));
  const std::int32_t n = convergenceSampleLength(state->convergenceIterationsDone, state->iterationCount);
  static TestedSimulation tested;
  if (tested.instance != state->instanceHandle || tested.simulation != state->currentSimulation)
    tested = TestedSimulation{state->instanceHandle, state->currentSimulation, {}};
  if (tested.outputs.size() < outputs) tested.outputs.resize(outputs);
  for (std::size_t i = 0; i < outputs; ++i) {
    OrderedOutput& kept = tested.outputs[i];
    const OrderedOutput* ordered = orderedOutput(*state, static_cast<std::int32_t>(i), n, records[i], kept);
    if (!ordered || testOrderedConvergence(*ordered, records[i]) != kStatusOk) continue;
    kept.testsDone = records[i].testsDone;
    writeConvergenceSummary(records[i], std::span<float, kSummaryFloats>(out + kSummaryFloats * i, kSummaryFloats));
  }
}
void VXK_TestConvergence(int32_t inst, float* out) { VXK4_TestConvergence(inst, out); }
