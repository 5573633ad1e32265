// The stop of a run whose iteration count is "auto" where no results program follows the run (a simulation
// driven from the command line): a thread of this process answers the simulation driver's convergence test
// requests by the results program's own test, and stops the run once every output has converged. The engine's
// entries stay behind this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "vxkrslts/stats/convergence_test.h"

namespace vxkrslts {

// The engine's calls of the convergence test, on an engine handle of this process attached to the add-in's
// instance. The engine library is bound from the suite's folder `system`; throws win::LibraryError when it
// cannot be.
class EngineConvergence : public ConvergenceEngine {
 public:
  EngineConvergence(const std::filesystem::path& system, int32_t instanceId);
  ~EngineConvergence() override;
  EngineConvergence(const EngineConvergence&) = delete;
  EngineConvergence& operator=(const EngineConvergence&) = delete;

  bool busy() override;
  void simStats(int32_t& simulation, int32_t& iterations) override;
  int16_t testState() override;
  void setTestState(int16_t state) override;
  std::vector<float> testConvergence(int32_t outputs) override;
  void testDone() override;
  void stopSimulation() override;

  // Tests every `interval` iterations of the run (0: none) with no test pending; a run that is tested is
  // marked as running for the test.
  void arm(int32_t interval);

 private:
  struct Entries;
  std::unique_ptr<Entries> entries_;
  int32_t handle_;
};

class ConvergenceStop {
 public:
  // Arms the engine's tests every `settings.testInterval` iterations for the run set up in it and starts
  // answering them.
  ConvergenceStop(EngineConvergence& engine, int32_t outputs, const ConvergenceSettings& settings);
  // Disarms the tests, so that a later run of the instance waits for no answer.
  ~ConvergenceStop();
  ConvergenceStop(const ConvergenceStop&) = delete;
  ConvergenceStop& operator=(const ConvergenceStop&) = delete;

  // Once the run is over: whether the test stopped it.
  bool finish();

 private:
  EngineConvergence& engine_;
  ConvergenceTest test_;
  std::atomic<bool> runOver_{false};
  std::atomic<bool> stopped_{false};
  std::thread answering_;
};

}  // namespace vxkrslts
