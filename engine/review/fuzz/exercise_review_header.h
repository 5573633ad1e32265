// Reads one plain review file's header from fuzz data as the loader does and checks what must always hold.
// Shared by the fuzzer and the regression test that replays the inputs it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "review_header.h"

namespace vxk::review_fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void ExerciseReviewHeaderBytes(std::span<const std::byte> bytes) {
  if (bytes.size() < sizeof(int16_t)) return;
  int16_t version = 0;
  std::memcpy(&version, bytes.data(), sizeof version);
  const std::optional<std::size_t> size = ReviewHeaderSize(version);
  if (!size) return;
  Require(*size <= kReviewHeaderSize && *size >= kOlderHeaderSize);
  if (bytes.size() < *size) return;
  const ReviewFileHeader header = ReadReviewHeader(bytes.first(*size));
  Require(header.version == version);
  if (!ReviewHeaderIsConsistent(header)) return;
  // A header the loader accepts describes a results store that can be made and series that can be walked.
  const RunLayout layout = ReviewLayout(header);
  Require(layout.simulationCount >= 0 && layout.iterationCount >= 0 && layout.outputCount >= 0 &&
          layout.savedInputCount >= 0);
  Require(layout.currentIteration <= layout.iterationCount && layout.currentSimulation <= layout.simulationCount);
  const double storeBytes = (static_cast<double>(layout.savedInputCount) + layout.outputCount) * layout.iterationCount *
                            sizeof(float) * layout.simulationCount;
  Require(storeBytes <= std::numeric_limits<int32_t>::max());
  for (int32_t sim = 0; sim <= layout.lastSimulation() && sim < 4; ++sim) {
    const int32_t kept = layout.keptIterations(sim);
    Require(kept >= 0 && kept <= layout.iterationCount);
  }
  Require(layout.keptValuesPerSeries() >= 0);
}

}  // namespace vxk::review_fuzz
