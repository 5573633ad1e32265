/*
 * Connects the convergence test to the engine library and answers its test requests from a thread
 * of its own while a simulation runs. EngineConvergence wraps the library's calls around one
 * handle, which it frees at the end. ConvergenceStop prepares the test, arms the engine, and then
 * lets its thread poll until the run ends, the test stops it or finish is called. The engine
 * object must outlive the ConvergenceStop, whose destructor still disarms it.
 */
#include "vxkrslts/stats/engine_convergence.h"

#include <chrono>
#include <system_error>

#include <vexa/win/library.h>
#include <vexa/win/threads.h>
#include <vxk/lifecycle.h>
#include <vxk/series_statistics.h>
#include <vxk/vxklib.h>

namespace vxkrslts {
namespace {

constexpr int16_t kSet = 1;
constexpr int16_t kTestDone = 2;
constexpr int16_t kRunning = 1;
constexpr int16_t kQuery = -1;
constexpr std::size_t kValuesPerOutput = 7;

}  // namespace

struct EngineConvergence::Entries {
  explicit Entries(const std::filesystem::path& system) : library(vexa::win::Library::load(system, "VXKLIB32.DLL")) {}

  vexa::win::Library library;
// Each pointer takes its type from the library header's declaration. The macro's initializers use
// library, so library has to be declared above them.
#define ENGINE_ENTRY(name) decltype(::name)* name = library.bind<decltype(::name)>(#name);
  ENGINE_ENTRY(VXK4_Init)
  ENGINE_ENTRY(VXK_Free)
  ENGINE_ENTRY(VXK4_BusyFlag)
  ENGINE_ENTRY(VXK4_GetSimStats)
  ENGINE_ENTRY(VXK4_ConvergenceTestState)
  ENGINE_ENTRY(VXK4_ConvergenceTestFreq)
  ENGINE_ENTRY(VXK4_TestConvergence)
  ENGINE_ENTRY(VXK4_ConvgTestDone)
  ENGINE_ENTRY(VXK4_StopSimulation)
#undef ENGINE_ENTRY
};

EngineConvergence::EngineConvergence(const std::filesystem::path& system, int32_t instanceId)
    : entries_(std::make_unique<Entries>(system)), handle_(entries_->VXK4_Init(instanceId)) {}

EngineConvergence::~EngineConvergence() { entries_->VXK_Free(handle_); }

bool EngineConvergence::busy() { return entries_->VXK4_BusyFlag(handle_, kQuery) != 0; }

void EngineConvergence::simStats(int32_t& simulation, int32_t& iterations) {
  entries_->VXK4_GetSimStats(handle_, &simulation, &iterations);
}

// The first 0 asks for the state without setting it; kSet in the same place writes it.
int16_t EngineConvergence::testState() { return entries_->VXK4_ConvergenceTestState(handle_, 0, 0); }

void EngineConvergence::setTestState(int16_t state) { entries_->VXK4_ConvergenceTestState(handle_, kSet, state); }

std::vector<float> EngineConvergence::testConvergence(int32_t outputs) {
  // "No value" until the engine writes an output's seven values.
  std::vector<float> values(static_cast<std::size_t>(outputs) * kValuesPerOutput, OutputConvergence::kNoValue);
  entries_->VXK4_TestConvergence(handle_, values.data());
  return values;
}

void EngineConvergence::testDone() { entries_->VXK4_ConvgTestDone(handle_, kSet, 1); }

void EngineConvergence::stopSimulation() { entries_->VXK4_StopSimulation(handle_, kSet, 1); }

void EngineConvergence::arm(int32_t interval) {
  // State 2 is the answer the driver waits for, so no request from before is left open when the
  // interval changes.
  setTestState(kTestDone);
  entries_->VXK4_ConvergenceTestFreq(handle_, kSet, interval);
  // The busy flag is raised here because a test that finds the engine idle takes the run as ended,
  // and the answering thread would quit at its first look. Interval 0 disarms and leaves the flag
  // alone.
  if (interval > 0) entries_->VXK4_BusyFlag(handle_, kRunning);
}

ConvergenceStop::ConvergenceStop(EngineConvergence& engine, int32_t outputs, const ConvergenceSettings& settings)
    : engine_(engine), test_(engine) {
  // Test and engine are ready before the thread starts, since its first tick uses both.
  test_.start(outputs, settings);
  engine_.arm(settings.testInterval);
  try {
    answering_ = vexa::win::startThread("the thread that answers the convergence tests", [this] {
    // The driver waits for each answer, so the requests are looked for often.
    while (!runOver_) {
      const ConvergenceTest::Tick tick = test_.tick();
      if (tick == ConvergenceTest::Tick::Stopped) stopped_ = true;
      // Ended and Stopped both finish the thread; Stopped is also remembered for finish.
      if (tick != ConvergenceTest::Tick::Running) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  } catch (const std::system_error&) {
    // The destructor does not run for a constructor that throws, so the engine is disarmed here;
    // left armed, it would wait for answers nobody gives.
    engine_.arm(0);
    throw;
  }
}

ConvergenceStop::~ConvergenceStop() {
  // The thread is joined before the disarming, so that it cannot touch the engine afterwards.
  finish();
  engine_.arm(0);
}

bool ConvergenceStop::finish() {
  runOver_ = true;
  // The join makes the thread's last write to stopped_ visible here. A second call finds nothing
  // to join and returns the same result, so the destructor may follow an explicit finish.
  if (answering_.joinable()) answering_.join();
  return stopped_;
}

}  // namespace vxkrslts
