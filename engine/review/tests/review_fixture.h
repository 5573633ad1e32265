// A small run kept in the results store (with model information), saved and loaded through the engine's
// review exports, and the stored values and statistics that two instances are compared by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modelinfo_fixture.h"
#include "sampling_fixture.h"
#include "vxk/review_files.h"
#include "vxk/sample_statistics.h"

namespace vxk::testing {

// A field of a packed record taken by value: the checks bind references to what they compare, and a field of
// a packed record may lie unaligned.
template <typename T>
T ByValue(T field) {
  return field;
}

// Where a run stops: it runs `simulations` whole simulations, then `iterations` of the next (none when
// the run completes).
struct RunShape {
  int32_t simulationCount = 2;
  int32_t iterationCount = 25;
  int32_t inputCount = 2;
  int32_t outputCount = 3;
  int32_t simulationsDone = 2;
  int32_t iterationsDone = 0;
};

class ReviewTest : public SamplingTest {
 protected:
  ReviewTest();

  // Runs a run of this shape: inputs' samples and outputs from a fixed generator, the model information
  // of set 1 and a cell-reference target list written first.
  void run(const RunShape& shape);
  int16_t save(const std::filesystem::path& path) { return ENGINE_EXPORT(VXK4_SaveReview)(handle_, path.c_str()); }
  int16_t load(const std::filesystem::path& path) { return ENGINE_EXPORT(VXK4_LoadReview)(handle_, path.c_str()); }
  // Frees this process's instance and attaches it to a new one in another slot.
  void attachFreshInstance();
  EngineInstanceState& instance() { return *record(slot_); }

  // The iterations a review keeps of every series of every simulation (read without filters) and their
  // statistics: one line per series, the values as their bit patterns.
  std::string dumpStore();
  // All iterationCount values of a series, and the iterations of it a review keeps.
  std::vector<float> series(int32_t kind, int32_t sim, int32_t index);
  std::vector<float> keptValues(int32_t kind, int32_t sim, int32_t index);
  SampleStatistics statistics(int32_t kind, int32_t sim, int32_t index);
  std::string dumpModelInfo() { return DumpSet(modelInfo(), 1); }
  ModelInfoApi& modelInfo();

  std::filesystem::path folder_;

 private:
  int slot_ = 0;
  std::optional<ModelInfoApi> modelInfo_;
};

// The values' bit patterns, so that error markers (not-a-number) compare equal.
std::vector<uint32_t> Bits(const std::vector<float>& values);

// The bytes of a file.
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vxk::testing
