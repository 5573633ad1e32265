// The plain review file's header: 832 bytes, little-endian, packed. Version 105 is written; 104 (the first
// 696 bytes), 103 (the first 694) and the older header (688 bytes, every field after the version word
// 2 bytes later) are read as well.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "instance_state.h"
#include "run_layout.h"

namespace vxk {

static_assert(std::endian::native == std::endian::little, "the review layouts are little-endian");

#pragma pack(push, 1)

// A generator state as the header keeps it: the four small words cut to 16 bits, the table whole.
struct ReviewGeneratorState {
  int16_t initPending;  // 1 when set
  int16_t seed;         // low 16 bits
  int16_t nextIndex;
  int16_t secondIndex;
  int32_t table[55];
};
static_assert(sizeof(ReviewGeneratorState) == 228);

struct ReviewFileHeader {
  int16_t version;
  int16_t simulationActive;
  int16_t runComplete;
  uint8_t unused6[4];
  int32_t iterationCount;
  int32_t currentIteration;
  int32_t strataCount;
  int16_t savedInputCount;
  int16_t simulationCount;
  int16_t outputCount;
  int16_t currentSimulation;
  int16_t nextOutputIndex;
  int16_t atFunctionCount;
  int16_t functionListCount;
  int16_t samplingMode;
  uint8_t unused38[26];
  int32_t latinHypercubePosition;
  uint8_t unused68[136];
  double pdfValues[2];     // pdfValue1, pdfValue2
  int16_t pdfSwitches[2];  // pdfPointCount, pdfCurveKind
  ReviewGeneratorState randomState;
  ReviewGeneratorState savedRandomState;
  int16_t pendingIndepPair;
  int16_t pendingDepPair;
  int16_t correlationPairCount;
  uint8_t unused686[4];
  int16_t correlationGroupCount;
  uint8_t unused692[2];
  int16_t correlationError;
  // A digest of the samples file saved with this file (FNV-1a of its bytes, never 0): a pair torn by a kill
  // between the two replacements does not match. 0 in files from before, which have none.
  uint64_t samplesDigest;
  uint8_t unused704[128];
};

#pragma pack(pop)

inline constexpr int16_t kReviewVersion = 105;
inline constexpr std::size_t kReviewHeaderSize = 832;
inline constexpr std::size_t kVersion104HeaderSize = 696;
inline constexpr std::size_t kVersion103HeaderSize = 694;
inline constexpr std::size_t kOlderHeaderSize = 688;
inline constexpr std::size_t kOlderHeaderShift = 2;

static_assert(sizeof(ReviewFileHeader) == kReviewHeaderSize);
static_assert(offsetof(ReviewFileHeader, simulationActive) == 2);
static_assert(offsetof(ReviewFileHeader, runComplete) == 4);
static_assert(offsetof(ReviewFileHeader, iterationCount) == 10);
static_assert(offsetof(ReviewFileHeader, currentIteration) == 14);
static_assert(offsetof(ReviewFileHeader, strataCount) == 18);
static_assert(offsetof(ReviewFileHeader, savedInputCount) == 22);
static_assert(offsetof(ReviewFileHeader, simulationCount) == 24);
static_assert(offsetof(ReviewFileHeader, outputCount) == 26);
static_assert(offsetof(ReviewFileHeader, currentSimulation) == 28);
static_assert(offsetof(ReviewFileHeader, nextOutputIndex) == 30);
static_assert(offsetof(ReviewFileHeader, atFunctionCount) == 32);
static_assert(offsetof(ReviewFileHeader, functionListCount) == 34);
static_assert(offsetof(ReviewFileHeader, samplingMode) == 36);
static_assert(offsetof(ReviewFileHeader, latinHypercubePosition) == 64);
static_assert(offsetof(ReviewFileHeader, pdfValues) == 204);
static_assert(offsetof(ReviewFileHeader, pdfSwitches) == 220);
static_assert(offsetof(ReviewFileHeader, randomState) == 224);
static_assert(offsetof(ReviewFileHeader, randomState.table) == 232);
static_assert(offsetof(ReviewFileHeader, savedRandomState) == 452);
static_assert(offsetof(ReviewFileHeader, savedRandomState.table) == 460);
static_assert(offsetof(ReviewFileHeader, pendingIndepPair) == 680);
static_assert(offsetof(ReviewFileHeader, pendingDepPair) == 682);
static_assert(offsetof(ReviewFileHeader, correlationPairCount) == 684);
static_assert(offsetof(ReviewFileHeader, correlationGroupCount) == 690);
static_assert(offsetof(ReviewFileHeader, correlationError) == 694);
static_assert(offsetof(ReviewFileHeader, samplesDigest) == kVersion104HeaderSize);

// The header of the instance's run (every byte not named in the layout zero).
ReviewFileHeader MakeReviewHeader(const EngineInstanceState& state);

// The bytes a header of this version word takes in the file, or nothing for a version newer than 105.
std::optional<std::size_t> ReviewHeaderSize(int16_t version);

// The header from its bytes as the file holds them (at least the version word; ReviewHeaderSize(version)
// bytes for a whole header), moved into the 105 layout; fields the version lacks read as 0.
ReviewFileHeader ReadReviewHeader(std::span<const std::byte> bytes);

// The values the file after the header holds (no cell-reference targets in this form).
RunLayout ReviewLayout(const ReviewFileHeader& header);

// Whether the header's counts describe a results store that can exist: counts not negative, the current
// iteration within the iterations, the current simulation within the simulations, the store within
// 2,147,483,647 bytes.
bool ReviewHeaderIsConsistent(const ReviewFileHeader& header);

// Sets the instance from a consistent header: the run's counts and position, sampling word and special
// evaluations, both generator states and the correlation error count.
void ApplyReviewHeader(const ReviewFileHeader& header, EngineInstanceState& state);

}  // namespace vxk
