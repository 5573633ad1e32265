// The subtractive generator: its stream for known seeds and its seeding rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lifecycle/random_generator.h"
#include "lifecycle/stored_uniform.h"
#include "vxk/lifecycle.h"

namespace vxk::testing {
namespace {

RandomState Seeded(int32_t seed) {
  RandomState state{};
  SeedRandomState(state, seed);
  return state;
}

// The first draws as integers of the 1e9 modulus. Made by an independent Python transcription of the
// algorithm (ran3 with start value (seed + 100007836) mod 1e9).
TEST(RandomGenerator, KnownSeedsGiveTheirStreams) {
  struct Case {
    int32_t seed;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {12345, {404716916, 91753008, 508127971, 211176688, 146714840}},
      {1, {967096228, 302098568, 893168347}},
      {2147483647, {431502520, 37507778, 738396013}},
  };
  for (const Case& c : cases) {
    RandomState state = Seeded(c.seed);
    for (int64_t value : c.expected) EXPECT_EQ(std::llround(VXK4_Rand(&state) * 1e9), value) << "seed " << c.seed;
  }
  RandomState state = Seeded(12345);
  double last = 0;
  for (int i = 0; i < 1000; ++i) last = VXK4_Rand(&state);
  EXPECT_EQ(std::llround(last * 1e9), 473378388);  // well past the table's 55 entries
}

TEST(RandomGenerator, ASeedBelowOneSeedsItselfAndKeepsTheSeed) {
  RandomState state = Seeded(0);
  double first = VXK4_Rand(&state);
  EXPECT_EQ(state.initPending, 0);
  ASSERT_GT(state.seed, 0);
  RandomState replay = Seeded(state.seed);
  EXPECT_EQ(VXK4_Rand(&replay), first);
  EXPECT_NE(VXK4_RandomSeed(), 0);
}

TEST(RandomGenerator, TwoStatesOfOneSeedGiveOneStreamInRange) {
  RandomState a = Seeded(987654), b = Seeded(987654);
  for (int i = 0; i < 10000; ++i) {
    double u = VXK4_Rand(&a);
    ASSERT_EQ(u, VXK4_Rand(&b));
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

// A block of open draws is the stream of one-by-one draws, zeros passed over, and leaves the generator where
// they leave it.
TEST(RandomGenerator, ABlockOfOpenDrawsIsTheOneByOneStream) {
  RandomState midStream = Seeded(4711);
  for (int i = 0; i < 40; ++i) VXK4_Rand(&midStream);
  RandomState withZero{};  // the first draw's two table entries are equal: a 0 to pass over
  for (int i = 0; i < 55; ++i) withZero.table[i] = 1000 * i + 7;
  withZero.table[31] = withZero.table[0];
  withZero.secondIndex = 31;
  RandomState damaged = Seeded(5);
  VXK4_Rand(&damaged);
  damaged.nextIndex = 77;  // out of the table: the cycle restarts
  // Indices in the table but two apart: each step reads the entry written two steps before.
  RandomState close = Seeded(9);
  VXK4_Rand(&close);
  close.nextIndex = 12;
  close.secondIndex = 10;
  const struct {
    const char* name;
    RandomState state;
  } starts[] = {{"seeded", Seeded(12345)},
                {"mid-stream", midStream},
                {"with a zero", withZero},
                {"damaged", damaged},
                {"indices close", close}};
  for (const auto& start : starts) {
    for (std::size_t count : {0, 1, 7, 55, 56, 300}) {
      RandomState one = start.state, block = start.state, kept = start.state;
      std::vector<double> expected(count), drawn(count);
      for (double& u : expected) u = NextOpenRandom(one);
      NextOpenRandoms(block, drawn.data(), count);
      EXPECT_EQ(drawn, expected) << start.name << ", " << count;
      EXPECT_EQ(std::memcmp(&block, &one, sizeof one), 0) << start.name << ", " << count;
      // Drawn as the floats the tables keep: each the float StoredUniform makes of the number.
      std::vector<float> stored(count), expectedStored(count);
      for (std::size_t i = 0; i < count; ++i) expectedStored[i] = StoredUniform(expected[i]);
      NextOpenRandoms(kept, stored.data(), count);
      EXPECT_EQ(std::memcmp(stored.data(), expectedStored.data(), count * sizeof(float)), 0)
          << start.name << ", " << count;
      EXPECT_EQ(std::memcmp(&kept, &one, sizeof one), 0) << start.name << ", " << count;
    }
  }
}

}  // namespace
}  // namespace vxk::testing
