// A worker spreadsheet's results block kept from piece to piece by both sides: a piece after smaller ones
// (a late worker's first pieces are small, a left piece handed on later is full) still reaches the master.
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <vexa/win/testing.h>

#include "piece_results_block.h"

namespace kestra {
namespace {

using vexa::win::SharedMemory;

constexpr int32_t kJob = 31;
constexpr uint32_t kProcessor = 2;
constexpr uint32_t kOutputs = 3, kInputs = 2;

// The worker spreadsheet's side of one piece: its head, then every value set to `mark`.
bool WritePiece(std::optional<SharedMemory>& block, uint64_t length, int32_t collect, float mark) {
  const uint64_t values = length * (kOutputs + (collect != 0 ? kInputs : 0));
  if (!EnsureResultsBlock(block, kJob, kProcessor, sizeof(PieceResultsHead) + values * 4)) return false;
  const PieceResultsHead head{100, kInputs, kOutputs, collect, 0};
  std::memcpy(block->data(), &head, sizeof head);
  const std::vector<float> marks(values, mark);
  std::memcpy(static_cast<uint8_t*>(block->data()) + sizeof head, marks.data(), values * 4);
  return true;
}

TEST(PieceResultsBlock, PiecesThatShrinkAndGrowAgainAllReachTheMaster) {
  vexa::win::testing::TestEnvironment environment;
  // Full, smaller, full again (a left piece handed on), in runs with and without their inputs collected.
  const uint64_t lengths[] = {40, 10, 3, 40, 41};
  for (const int32_t collect : {0, 1}) {
    std::optional<SharedMemory> worker;
    PieceResultsReader master(kJob, kProcessor);
    float mark = 1;
    for (const uint64_t length : lengths) {
      SCOPED_TRACE(::testing::Message() << length << " iterations, inputs collected " << collect);
      master.MakeRoomFor(length);
      ASSERT_TRUE(WritePiece(worker, length, collect, mark));
      PieceResultsHead head{};
      const uint8_t* values = nullptr;
      ASSERT_TRUE(master.Read(length, head, values));
      EXPECT_EQ(head.collectInputs, collect);
      const uint64_t count = length * (kOutputs + (collect != 0 ? kInputs : 0));
      std::vector<float> read(count);
      std::memcpy(read.data(), values, count * 4);
      EXPECT_EQ(read, std::vector<float>(count, mark));
      ++mark;
    }
  }
}

TEST(PieceResultsBlock, ABlockTooShortForThePieceIsRefused) {
  vexa::win::testing::TestEnvironment environment;
  PieceResultsReader master(kJob, kProcessor);
  PieceResultsHead head{};
  const uint8_t* values = nullptr;
  EXPECT_FALSE(master.Read(4, head, values));  // no block at all
  std::optional<SharedMemory> worker;
  ASSERT_TRUE(WritePiece(worker, 4, 0, 1));
  EXPECT_FALSE(master.Read(5, head, values));  // the worker wrote fewer iterations than the piece has
  EXPECT_TRUE(master.Read(4, head, values));
}

}  // namespace
}  // namespace kestra
