/*
 * Runs the engine's correlation code inside a test process by supplying what an attached engine
 * would: accessors that return the instance record, the CorvMem function table, the shared section
 * and the density entries from file-level variables. The fixture's constructor loads the libraries
 * and fills in the record, publishing it last; its destructor ends an open run and frees the
 * tables while the allocator is still bound, then clears the pointers. Because this state belongs
 * to the process, fixtures must not overlap. The remaining helpers judge samples by rank
 * correlation and by strata.
 */
#include "engine_run_fixture.h"

#include <corvmem/corvmem.h>

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>

#include "density_binding.h"
#include "engine_library.h"
#include "engine_mutexes.h"
#include "instance_table.h"
#include "vxk/correlation.h"
#include "vxk/lifecycle.h"

namespace vxk {
namespace {

EngineInstanceState* attached = nullptr;
CorvMemFunctions corvMemFunctions;
EngineSharedSection section{};
std::array<void*, kDensityFunctionCount> densityEntries{};

}  // namespace

EngineInstanceState* AttachedInstance() { return attached; }
EngineInstanceState* const* AttachedInstancePlace() { return &attached; }
EngineSharedSection* SharedSection() { return &section; }
const CorvMemFunctions& CorvMem() { return corvMemFunctions; }
bool EngineLoaded() { return true; }
void* DensityEntry(DensityFunction function) { return densityEntries[static_cast<int>(function)]; }
void* const* DensityEntryPlace(DensityFunction function) { return &densityEntries[static_cast<int>(function)]; }
uint32_t JobId() { return 0; }

namespace testing {

EngineRunTest::EngineRunTest() : state_(std::make_unique<EngineInstanceState>()) {
  corvMem_ = vexa::win::Library::load(env_.binDirectory(), "CorvMem.DLL");
  // The order follows the members of CorvMemFunctions. The last three pointers are null, so code
  // run under this fixture must not call through them.
  corvMemFunctions = {corvMem_->bind<decltype(::CorvMemAlloc)>("CorvMemAlloc"),
                      corvMem_->bind<decltype(::CorvMemReAlloc)>("CorvMemReAlloc"),
                      corvMem_->bind<decltype(::CorvMemFree)>("CorvMemFree"),
                      corvMem_->bind<decltype(::CorvMemLock)>("CorvMemLock"),
                      corvMem_->bind<decltype(::CorvMemUnlock)>("CorvMemUnlock"),
                      corvMem_->bind<decltype(::CorvMemSize)>("CorvMemSize"),
                      nullptr,
                      nullptr,
                      nullptr};
  density_ = vexa::win::Library::load(env_.binDirectory(), "DENSLIB32.DLL");
  for (int i = 0; i < kDensityFunctionCount; ++i)
    densityEntries[i] = density_->entry(std::string(kDensityFunctionNames[i]));
  CreateEngineMutexes();
  const std::filesystem::path temp = env_.windowsDirectory() / "temp";
  std::filesystem::create_directory(temp);
  const std::string directory = temp.string() + "/";
  // copy writes no terminating zero; the text relies on the value-initialised record being zero
  // after it.
  directory.copy(state_->tempDirectory, directory.size());
  const std::string resultsFile = directory + "results.tmp";
  resultsFile.copy(state_->tempFileName, resultsFile.size());
  std::strcpy(state_->warningCaption, "Warning");
  std::strcpy(state_->errorCaption, "Error");
  state_->instanceHandle = 0x10001;
  state_->randomState.initPending = 1;
  state_->randomState.seed = 1;
  state_->pendingIndepPair = state_->pendingDepPair = -1;
  state_->compareListMatrix = -1;
  state_->correlationPairTable = corvMemFunctions.alloc(CORVMEM_SHARED | CORVMEM_ZEROINIT, 1);
  state_->correlationGroupTable = corvMemFunctions.alloc(CORVMEM_SHARED | CORVMEM_ZEROINIT, 1);
  attached = state_.get();
}

// The engine calls come first because they work on the attached record through the bound
// allocator. The library members are destroyed after this body, so the stored function addresses
// are cleared before their libraries go.
EngineRunTest::~EngineRunTest() {
  if (state_->simulationActive || state_->inputNumberTable) endRun();
  VXK4_FreeCorrelations(0);
  corvMemFunctions.free(state_->correlationPairTable);
  corvMemFunctions.free(state_->correlationGroupTable);
  attached = nullptr;
  CloseEngineMutexes();
  densityEntries.fill(nullptr);
  corvMemFunctions = {};
}

int16_t EngineRunTest::startRun(int32_t simulations, int32_t iterations, int32_t inputs, int16_t samplingMode,
                                int32_t seed, int32_t strata, bool fixedSeed) {
  VXK4_SetNumInputs(0, inputs);
  VXK4_SetSamplingType(0, static_cast<uint16_t>(samplingMode));
  VXK4_SetSeed(0, seed, fixedSeed ? 1 : 0);
  return VXK4_StartRun(0, simulations, iterations, strata, 1, 2);
}

void EngineRunTest::endRun() { EXPECT_EQ(VXK4_EndRun(0), 0); }

// Two 16-bit counts fill bytes 0 to 3 and the values follow from byte 4, so a 2 x 2 matrix takes
// 36 bytes.
MatrixArgument::MatrixArgument(uint16_t rows, uint16_t columns, const std::vector<double>& values)
    : bytes_(4 + values.size() * sizeof(double)) {
  std::memcpy(bytes_.data(), &rows, 2);
  std::memcpy(bytes_.data() + 2, &columns, 2);
  std::memcpy(bytes_.data() + 4, values.data(), values.size() * sizeof(double));
}

namespace {

std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  // order lists positions by rising value and this inverts it: for 30, 10, 20 the order is 1, 2, 0
  // and the ranks are 2, 0, 1.
  for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i]] = static_cast<double>(i);
  return ranks;
}

}  // namespace

double Spearman(const std::vector<double>& x, const std::vector<double>& y) {
  const std::vector<double> rx = Ranks(x), ry = Ranks(y);
  const double n = static_cast<double>(x.size());
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += (rx[i] - ry[i]) * (rx[i] - ry[i]);
  // Three values in opposite order have squared differences summing to 8, and 1 - 48 / 24 = -1. A
  // single value gives 0 / 0, a NaN.
  return 1 - 6 * sum / (n * (n * n - 1));
}

bool OnePerStratum(const std::vector<double>& uniforms) {
  const auto m = static_cast<double>(uniforms.size());
  std::set<int64_t> strata;
  for (double u : uniforms) {
    // Negated so that a NaN fails too, before it reaches the integer cast.
    if (!(u > 0 && u < 1)) return false;
    // With m = 2, 0.1 and 0.6 fall into strata 0 and 1; 0.1 and 0.4 both give 0, and the set ends
    // up smaller than the sample.
    strata.insert(static_cast<int64_t>(u * m));
  }
  return strata.size() == uniforms.size();
}

double NormalCdf(double x) { return boost::math::cdf(boost::math::normal(), x); }

}  // namespace testing
}  // namespace vxk
