// The review header and the generator over instance records placed at each offset from an aligned start, so
// that every field of the packed record lies misaligned at one of them. The target is built with the alignment
// sanitizer, which stops the test at the first field bound to a reference or read through a wider pointer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "lifecycle/random_generator.h"
#include "review_header.h"
#include "sampling/results_store_operations.h"

namespace vxk {

// Only the header is read here: no series are moved.
int16_t TransferValues(EngineInstanceState&, Transfer, int32_t, int32_t, int32_t, int32_t, int32_t, float*) {
  return 9;
}

namespace {

class PackedRecordTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  EngineInstanceState& recordIn(std::vector<std::byte>& bytes) {
    return *new (bytes.data() + GetParam()) EngineInstanceState{};
  }
  std::vector<std::byte> savedBytes_ = std::vector<std::byte>(sizeof(EngineInstanceState) + 8);
  std::vector<std::byte> loadedBytes_ = std::vector<std::byte>(sizeof(EngineInstanceState) + 8);
};

TEST_P(PackedRecordTest, AReviewHeaderCarriesTheRunAndTheGeneratorWhereverTheRecordLies) {
  EngineInstanceState& saved = recordIn(savedBytes_);
  SeedRandomState(saved.randomState, 1234);
  for (int i = 0; i < 10; ++i) NextRandom(saved.randomState);
  saved.savedRandomState = saved.randomState;
  saved.iterationCount = 100;
  saved.functionListCount = 5;
  const ReviewFileHeader written = MakeReviewHeader(saved);
  const ReviewFileHeader header = ReadReviewHeader(std::as_bytes(std::span(&written, 1)));

  EngineInstanceState& loaded = recordIn(loadedBytes_);
  loaded.functionListCapacity = 3;
  ApplyReviewHeader(header, loaded);
  const int32_t iterations = loaded.iterationCount;
  const int32_t functionListCount = loaded.functionListCount;
  EXPECT_EQ(iterations, 100);
  EXPECT_EQ(functionListCount, 3);  // no more than the instance's list holds
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(NextRandom(loaded.randomState), NextRandom(saved.randomState)) << "draw " << i;
    ASSERT_EQ(NextRandom(loaded.savedRandomState), NextRandom(saved.savedRandomState)) << "draw " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, PackedRecordTest, ::testing::Range<std::size_t>(0, 4));

}  // namespace
}  // namespace vxk
