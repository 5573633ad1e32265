// A piece's values move per variable, in runs that stay within one simulation.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "piece_transfer.h"

namespace kestra {
namespace {

using Call = std::tuple<int32_t, int32_t, int32_t, int32_t, std::ptrdiff_t>;

// Records each call ForEachPieceRun makes as simulation, variable, first and last iteration and
// offset into the buffer, with 100 iterations to a simulation. `failAt` counts calls from 1, so
// the default -1 never matches and no call fails.
std::vector<Call> Calls(int32_t first, int32_t end, int32_t variables, int16_t failAt = -1, int16_t* status = nullptr) {
  std::vector<float> buffer(1000);
  std::vector<Call> calls;
  const int16_t result =
      ForEachPieceRun(first, end, variables, 100, buffer.data(),
                      [&](int32_t simulation, int32_t variable, int32_t from, int32_t to, float* at) {
                        calls.emplace_back(simulation, variable, from, to, at - buffer.data());
                        return static_cast<int16_t>(static_cast<int>(calls.size()) == failAt ? 7 : 0);
                      });
  if (status) *status = result;
  return calls;
}

TEST(PieceTransfer, APieceAcrossTwoSimulationsMakesTwoCallsPerVariable) {
  // Iterations 95 to 104 split at 100 into 95-99 of simulation 0 and 0-4 of simulation 1, both
  // bounds included. Variable 1 starts at offset 10, the piece's length.
  const std::vector<Call> expected{{0, 0, 95, 99, 0}, {1, 0, 0, 4, 5}, {0, 1, 95, 99, 10}, {1, 1, 0, 4, 15}};
  EXPECT_EQ(Calls(95, 105, 2), expected);
  EXPECT_TRUE(Calls(40, 40, 2).empty());
  EXPECT_EQ(Calls(0, 300, 1).size(), 3u);
}

TEST(PieceTransfer, TheFirstFailingCallEndsTheTransferWithItsStatus) {
  int16_t status = 0;
  // The second of four possible calls returns 7, and no third may follow.
  EXPECT_EQ(Calls(95, 105, 2, 2, &status).size(), 2u);
  EXPECT_EQ(status, 7);
}

}  // namespace
}  // namespace kestra
