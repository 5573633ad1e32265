#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "correlation/stratum_bitmap.h"

namespace vxk::correlation {
namespace {

// The rule as a plain walk over the strata: the stratum of u when free, else the
// (floor(free x u) + 1)-th free stratum from stratum 0.
int32_t NaivePick(std::vector<bool>& used, int32_t freeCount, double u) {
  const auto m = static_cast<int32_t>(used.size());
  int32_t k = static_cast<int32_t>(m * u);
  if (used[k]) {
    int32_t rank = static_cast<int32_t>(std::floor(freeCount * u)) + 1;
    for (k = 0; used[k] || --rank > 0; ++k) {
    }
  }
  used[k] = true;
  return k;
}

TEST(StratumBitmapTest, PicksAsTheWalkOverTheStrataAndUsesEachOnce) {
  std::mt19937_64 generator(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int32_t m : {1, 2, 10, 63, 64, 65, 129, 1000, 4099}) {
    StratumBitmap bitmap(m);
    std::vector<bool> used(m);
    for (int32_t i = 0; i < m; ++i) {
      const double u = uniform(generator);
      const StratumBitmap::Pick pick = bitmap.pick(u);
      EXPECT_EQ(pick.natural, static_cast<int32_t>(m * u));
      ASSERT_EQ(pick.chosen, NaivePick(used, m - i, u)) << "M " << m << " pick " << i;
    }
    EXPECT_EQ(bitmap.freeCount(), 0);
    EXPECT_EQ(std::count(used.begin(), used.end(), true), m);
  }
}

TEST(StratumBitmapTest, AFreeOwnStratumIsKept) {
  StratumBitmap bitmap(10);
  EXPECT_EQ(bitmap.pick(0.35).chosen, 3);
  EXPECT_EQ(bitmap.pick(0.999).chosen, 9);
  // Stratum 3 is taken: floor(8 x 0.31) + 1 = 3rd free stratum is 2.
  EXPECT_EQ(bitmap.pick(0.31).chosen, 2);
}

}  // namespace
}  // namespace vxk::correlation
