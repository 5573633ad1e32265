/*
 * Translates between the engine's instance state and the header at the start of a plain review
 * file. Saving takes one step, MakeReviewHeader. Loading goes in order: ReviewHeaderSize turns the
 * version word into a length, ReadReviewHeader brings those bytes into the current layout,
 * ReviewHeaderIsConsistent judges the result, and only then may ApplyReviewHeader overwrite the
 * instance. Differences between versions are settled in the first two steps, so the later ones see
 * a single layout.
 */
#include "review_header.h"

#include <algorithm>
#include <cstring>

namespace vxk {
namespace {

// The seed can change on the way: 70000 is kept as 4464 (70000 - 65536) and 40000 as -25536.
// WidenGenerator cannot bring the lost bits back. Each of the two functions copies as many table
// bytes as its destination holds, so both tables must stay the same size.
ReviewGeneratorState ShortenGenerator(const RandomState& state) {
  ReviewGeneratorState kept{};
  kept.initPending = state.initPending != 0;
  kept.seed = static_cast<int16_t>(state.seed);  // the file keeps the low 16 bits only
  kept.nextIndex = state.nextIndex;
  kept.secondIndex = state.secondIndex;
  std::memcpy(kept.table, state.table, sizeof kept.table);  // packed: entries may lie unaligned
  return kept;
}

RandomState WidenGenerator(const ReviewGeneratorState& kept) {
  RandomState state{};
  state.initPending = kept.initPending;
  state.seed = kept.seed;
  state.nextIndex = kept.nextIndex;
  state.secondIndex = kept.secondIndex;
  std::memcpy(state.table, kept.table, sizeof state.table);
  return state;
}

}  // namespace

// The closing zero stands for cell-reference targets: a plain review loads none, and
// ApplyReviewHeader sets the instance's count to match.
RunLayout ReviewLayout(const ReviewFileHeader& header) {
  return {header.simulationCount,
          header.currentSimulation,
          header.iterationCount,
          header.currentIteration,
          header.savedInputCount,
          header.outputCount,
          0};
}

// The narrowing casts do not check their values: 40000 outputs would be stored as -25536.
// SavePlainReview therefore tests the run's dimensions with FitsPlainHeader before calling this.
// The samples digest stays 0 here and is filled in by the caller once the samples file has been
// written.
ReviewFileHeader MakeReviewHeader(const EngineInstanceState& state) {
  ReviewFileHeader header{};
  header.version = kReviewVersion;
  header.simulationActive = state.simulationActive != 0;
  header.runComplete = state.runComplete != 0;
  header.iterationCount = state.iterationCount;
  header.currentIteration = state.currentIteration;
  header.strataCount = state.strataCount;
  header.savedInputCount = static_cast<int16_t>(state.savedInputCount);
  header.simulationCount = static_cast<int16_t>(state.simulationCount);
  header.outputCount = static_cast<int16_t>(state.outputCount);
  header.currentSimulation = static_cast<int16_t>(state.currentSimulation);
  header.nextOutputIndex = static_cast<int16_t>(state.nextOutputIndex);
  header.atFunctionCount = static_cast<int16_t>(state.atFunctionCount);
  header.functionListCount = static_cast<int16_t>(state.functionListCount);
  header.samplingMode = state.samplingMode;
  header.latinHypercubePosition = state.latinHypercubePosition;
  header.pdfValues[0] = state.pdfValue1;
  header.pdfValues[1] = state.pdfValue2;
  header.pdfSwitches[0] = state.pdfPointCount;
  header.pdfSwitches[1] = state.pdfCurveKind;
  header.randomState = ShortenGenerator(state.randomState);
  header.savedRandomState = ShortenGenerator(state.savedRandomState);
  header.pendingIndepPair = static_cast<int16_t>(state.pendingIndepPair);
  header.pendingDepPair = static_cast<int16_t>(state.pendingDepPair);
  header.correlationPairCount = static_cast<int16_t>(state.correlationPairCount);
  header.correlationGroupCount = static_cast<int16_t>(state.correlationGroupCount);
  header.correlationError = state.correlationError;
  return header;
}

// A version above the current one gives no size, and the loader refuses the file. Accepted
// versions not named here, zero and negative ones included, count as the older header.
std::optional<std::size_t> ReviewHeaderSize(int16_t version) {
  if (version > kReviewVersion) return std::nullopt;
  if (version == kReviewVersion) return kReviewHeaderSize;
  if (version == 104) return kVersion104HeaderSize;
  if (version == 103) return kVersion103HeaderSize;
  return kOlderHeaderSize;
}

// Needs at least the two bytes of the version word. The buffer starts zeroed, so fields past the
// end of a shorter header read as 0.
ReviewFileHeader ReadReviewHeader(std::span<const std::byte> bytes) {
  std::byte moved[kReviewHeaderSize] = {};
  int16_t version = 0;
  std::memcpy(&version, bytes.data(), sizeof version);
  std::size_t size = std::min(bytes.size(), kReviewHeaderSize);
  std::memcpy(moved, bytes.data(), sizeof version);
  if (version < 103) {
    // Every field after the version word sits 2 bytes further on in the older header.
    size = std::min(bytes.size(), kOlderHeaderSize);
    // Guards the unsigned subtraction below, which would wrap for a size under 4. With 100 bytes,
    // the 96 from offset 4 on land at offset 2, right behind the version word.
    if (size > sizeof version + kOlderHeaderShift)
      std::memcpy(moved + sizeof version, bytes.data() + sizeof version + kOlderHeaderShift,
                  size - sizeof version - kOlderHeaderShift);
  } else {
    std::memcpy(moved, bytes.data(), size);
  }
  ReviewFileHeader header;
  std::memcpy(&header, moved, sizeof header);
  return header;
}

// The layout covers the run's dimensions and positions; the strata and at-function counts are not
// part of it and are tested separately.
bool ReviewHeaderIsConsistent(const ReviewFileHeader& header) {
  return ReviewLayout(header).isConsistent() && header.strataCount >= 0 && header.atFunctionCount >= 0;
}

// Runs before CreateResultsStore, which is given nothing but this state, so the counts must
// already be in place. The function list count is clamped: with a capacity of 32, a stored 50
// becomes 32 and -1 becomes 0.
void ApplyReviewHeader(const ReviewFileHeader& header, EngineInstanceState& state) {
  state.simulationActive = header.simulationActive != 0;
  state.runComplete = header.runComplete != 0;
  state.iterationCount = header.iterationCount;
  state.currentIteration = header.currentIteration;
  state.strataCount = header.strataCount;
  state.inputCount = header.savedInputCount;
  state.simulationCount = header.simulationCount;
  state.outputCount = header.outputCount;
  state.currentSimulation = header.currentSimulation;
  state.nextOutputIndex = header.nextOutputIndex;
  state.atFunctionCount = header.atFunctionCount;
  // The list's records are not in the file: the count may not claim more records than the instance holds.
  state.functionListCount = std::clamp(int32_t{header.functionListCount}, 0, int32_t{state.functionListCapacity});
  state.samplingMode = header.samplingMode;
  state.latinHypercubePosition = header.latinHypercubePosition;
  state.pdfValue1 = header.pdfValues[0];
  state.pdfValue2 = header.pdfValues[1];
  state.pdfPointCount = header.pdfSwitches[0];
  state.pdfCurveKind = header.pdfSwitches[1];
  state.randomState = WidenGenerator(header.randomState);
  state.savedRandomState = WidenGenerator(header.savedRandomState);
  state.correlationError = header.correlationError;
  // The file knows only the inputs whose samples were saved, so after a load the two input counts
  // are equal.
  state.savedInputCount = state.inputCount;
  state.cellRefTargetCount = 0;
}

}  // namespace vxk
