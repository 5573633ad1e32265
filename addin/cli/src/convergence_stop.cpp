/*
 * Answers the simulation driver's convergence tests for one run from a thread that polls the
 * engine about every millisecond, and records whether the test stopped the run. Construction binds
 * the engine library, starts the test, arms the engine and only then starts the thread, so no tick
 * meets a test that was not started. finish() ends the thread before it reads the result, and
 * destruction disarms the engine while its handle is still open.
 */
#include "convergence_stop.h"

#include <chrono>

#include <vexa/win/library.h>
#include <vxk/lifecycle.h>
#include <vxk/series_statistics.h>
#include <vxk/vxklib.h>

namespace vexa::cli {

constexpr int16_t kSet = 1;
constexpr int16_t kTestDone = 2;
constexpr int16_t kRunning = 1;
constexpr int16_t kQuery = -1;

// The engine's calls of the convergence test, on an engine handle of this process attached to the run's
// instance.
class EngineConvergence : public vxkrslts::ConvergenceEngine {
 public:
  EngineConvergence(const std::filesystem::path& system, int32_t instanceId)
      : library_(win::Library::load(system, "VXKLIB32.DLL")), handle_(init_(instanceId)) {}
  ~EngineConvergence() override { free_(handle_); }

  bool busy() override { return busyFlag_(handle_, kQuery) != 0; }
  void simStats(int32_t& simulation, int32_t& iterations) override { simStats_(handle_, &simulation, &iterations); }
  int16_t testState() override { return testState_(handle_, 0, 0); }
  void setTestState(int16_t state) override { testState_(handle_, kSet, state); }
  // The engine gets the pointer without a length, so `outputs` must match the run's own count: 3
  // outputs give a buffer of 21 floats.
  std::vector<float> testConvergence(int32_t outputs) override {
    // "No value" until the engine writes an output's seven values.
    std::vector<float> values(static_cast<std::size_t>(outputs) * 7, vxkrslts::OutputConvergence::kNoValue);
    testConvergence_(handle_, values.data());
    return values;
  }
  void testDone() override { testDone_(handle_, kSet, 1); }
  void stopSimulation() override { stop_(handle_, kSet, 1); }

  // Tests every `interval` iterations of the run (0: none), no test pending, and the run marked as running
  // for the test (or not).
  void arm(int32_t interval, bool running) {
    testState_(handle_, kSet, kTestDone);
    testFrequency_(handle_, kSet, interval);
    if (running) busyFlag_(handle_, kRunning);
  }

 private:
  template <typename Entry>
  Entry* bind(const char* name) const {
    return library_.bind<Entry>(name);
  }

  // Declared first because the initializers below bind from it; it is also destroyed last, after
  // the destructor has called free_.
  win::Library library_;
  decltype(::VXK4_Init)* init_ = bind<decltype(::VXK4_Init)>("VXK4_Init");
  decltype(::VXK_Free)* free_ = bind<decltype(::VXK_Free)>("VXK_Free");
  decltype(::VXK4_BusyFlag)* busyFlag_ = bind<decltype(::VXK4_BusyFlag)>("VXK4_BusyFlag");
  decltype(::VXK4_GetSimStats)* simStats_ = bind<decltype(::VXK4_GetSimStats)>("VXK4_GetSimStats");
  decltype(::VXK4_ConvergenceTestState)* testState_ =
      bind<decltype(::VXK4_ConvergenceTestState)>("VXK4_ConvergenceTestState");
  decltype(::VXK4_ConvergenceTestFreq)* testFrequency_ =
      bind<decltype(::VXK4_ConvergenceTestFreq)>("VXK4_ConvergenceTestFreq");
  decltype(::VXK4_TestConvergence)* testConvergence_ = bind<decltype(::VXK4_TestConvergence)>("VXK4_TestConvergence");
  decltype(::VXK4_ConvgTestDone)* testDone_ = bind<decltype(::VXK4_ConvgTestDone)>("VXK4_ConvgTestDone");
  decltype(::VXK4_StopSimulation)* stop_ = bind<decltype(::VXK4_StopSimulation)>("VXK4_StopSimulation");
  // Declared last: init_ must be bound before the constructor calls it, and an exception from a
  // bind leaves no handle to free.
  int32_t handle_;
};

ConvergenceStop::ConvergenceStop(const std::filesystem::path& system, int32_t instanceId, int32_t outputs,
                                 const vxkrslts::ConvergenceSettings& settings)
    : engine_(std::make_unique<EngineConvergence>(system, instanceId)), test_(*engine_) {
  test_.start(outputs, settings);
  engine_->arm(settings.testInterval, true);
  answering_ = std::thread([this] {
    // The driver waits for each answer, so the requests are looked for often.
    while (!runOver_) {
      // The first tick that is not Running ends the thread, but only Stopped counts as a stop by
      // the test.
      const vxkrslts::ConvergenceTest::Tick tick = test_.tick();
      if (tick == vxkrslts::ConvergenceTest::Tick::Stopped) stopped_ = true;
      if (tick != vxkrslts::ConvergenceTest::Tick::Running) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

ConvergenceStop::~ConvergenceStop() {
  // The thread works on the same engine handle, so it must have ended before the tests are
  // disarmed.
  finish();
  engine_->arm(0, false);
}

bool ConvergenceStop::finish() {
  runOver_ = true;
  // A second call, such as the destructor's after an explicit finish(), finds nothing to join.
  // Once joined, stopped_ can no longer change.
  if (answering_.joinable()) answering_.join();
  return stopped_;
}

}  // namespace vexa::cli
