/*
 * Supplies the functions that the run-lifecycle code takes from the rest of the engine, so that a
 * test can drive it on a record of its own. The fixture's constructor binds the block functions,
 * creates the mutexes, prepares the record and then attaches it, which is how calls with handle 0
 * reach it; the destructor ends a run left open and undoes these steps in reverse. The attached
 * record and the block functions are file-wide, so two fixtures can't be alive at once.
 */
#include "engine_core_stand_in.h"

#include <filesystem>

#include "engine_library.h"
#include "engine_mutexes.h"
#include "instance_table.h"
#include "lifecycle/run_services.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

EngineInstanceState* attached = nullptr;
CorvMemFunctions corvMemFunctions;
EngineSharedSection section{};

}  // namespace

EngineInstanceState* AttachedInstance() { return attached; }

EngineSharedSection* SharedSection() { return &section; }
const CorvMemFunctions& CorvMem() { return corvMemFunctions; }
bool EngineLoaded() { return true; }

// The correlation groups, the results store and the prepared inputs are not part of these tests.
void MarkCorrelationGroupsForRegeneration(EngineInstanceState&) {}
bool ResetCorrelationPairsForIteration(EngineInstanceState&) { return true; }
void FreeCorrelationGroupMemory(EngineInstanceState&) {}
int16_t CreateResultsStore(EngineInstanceState&) { return 0; }
void CloseResultsStore(EngineInstanceState&) {}
void PresetIterationResults(EngineInstanceState&) {}
void WriteInputSamples() {}
void ForgetPreparedInputs() {}

namespace testing {

InProcessEngineTest::InProcessEngineTest() : state_(std::make_unique<EngineInstanceState>()) {
  corvMem_ = vexa::win::Library::load(env_.binDirectory(), "CorvMem.DLL");
  corvMemFunctions = {corvMem_->bind<decltype(::CorvMemAlloc)>("CorvMemAlloc"),
                      corvMem_->bind<decltype(::CorvMemReAlloc)>("CorvMemReAlloc"),
                      corvMem_->bind<decltype(::CorvMemFree)>("CorvMemFree"),
                      corvMem_->bind<decltype(::CorvMemLock)>("CorvMemLock"),
                      corvMem_->bind<decltype(::CorvMemUnlock)>("CorvMemUnlock"),
                      corvMem_->bind<decltype(::CorvMemSize)>("CorvMemSize"),
                      nullptr,
                      nullptr,
                      nullptr};
  CreateEngineMutexes();
  std::filesystem::path temp = env_.windowsDirectory() / "temp";
  std::filesystem::create_directory(temp);
  std::string directory = temp.string() + "/";
  // std::string::copy writes no terminator; the zeroed record supplies it.
  directory.copy(state_->tempDirectory, directory.size());
  state_->randomState.initPending = 1;
  state_->randomState.seed = 1;
  // -1 stands for no pending pair, whereas the zero of a fresh record would name pair 0.
  state_->pendingIndepPair = state_->pendingDepPair = -1;
  attached = state_.get();
}

InProcessEngineTest::~InProcessEngineTest() {
  // A failed ASSERT can leave a run open. It has to end while the record is still attached and the
  // mutexes and block functions still exist.
  if (state_->simulationActive || state_->inputNumberTable) VXK4_EndRun(0);
  attached = nullptr;
  CloseEngineMutexes();
  corvMemFunctions = {};
}

int16_t InProcessEngineTest::startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t samplingMode,
                                      int32_t seed, int32_t strata, int32_t outputs) {
  VXK4_SetNumInputs(0, inputs);
  VXK4_SetSamplingType(0, static_cast<uint16_t>(samplingMode));
  // The 1 fixes the seed, so the simulations of a run repeat; a test that wants them to differ
  // calls SetSeed and StartRun itself.
  VXK4_SetSeed(0, seed, 1);
  return VXK4_StartRun(0, simulations, iterations, strata, outputs, 0);
}

}  // namespace testing
}  // namespace vxk
