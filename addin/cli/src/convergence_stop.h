// The stop of a run whose iteration count is "auto", for a simulation driven from the command line: no
// results program follows the run, so a thread of this process answers the simulation driver's convergence
// test requests by the results program's own test, and stops the run once every output has converged.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>

#include <vxkrslts/stats/convergence_test.h>

namespace vexa::cli {

class EngineConvergence;

class ConvergenceStop {
 public:
  // Arms the engine instance's tests every `settings.testInterval` iterations for the run set up in it and
  // starts answering them. The engine library is bound from `system`.
  ConvergenceStop(const std::filesystem::path& system, int32_t instanceId, int32_t outputs,
                  const vxkrslts::ConvergenceSettings& settings);
  // Disarms the tests, so that a later run of the instance waits for no answer.
  ~ConvergenceStop();
  ConvergenceStop(const ConvergenceStop&) = delete;
  ConvergenceStop& operator=(const ConvergenceStop&) = delete;

  // Once the run is over: whether the test stopped it.
  bool finish();

 private:
  std::unique_ptr<EngineConvergence> engine_;
  vxkrslts::ConvergenceTest test_;
  std::atomic<bool> runOver_{false};
  std::atomic<bool> stopped_{false};
  std::thread answering_;
};

}  // namespace vexa::cli
