// Latin Hypercube strata: one draw per stratum per cycle, offsets kept, the block counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "lifecycle/latin_hypercube.h"
#include "lifecycle/random_generator.h"
#include "lifecycle/stored_uniform.h"

namespace vxk::testing {
namespace {

// Over cycles of N draws of every input, each stratum is hit once per cycle and each draw keeps its
// offset inside the stratum (up to a float's step: a draw whose float would lie across an edge is kept a step
// inside).
TEST(LatinHypercubeStrata, EveryStratumOncePerCycleForSeveralSizes) {
  std::mt19937_64 source(7);
  std::uniform_real_distribution<double> uniform(1e-9, 1.0 - 1e-9);
  for (int32_t n : {1, 2, 7, 10, 255, 256, 257, 1000, 2049}) {
    constexpr int32_t kInputs = 3;
    constexpr int32_t kCycles = 3;
    LatinHypercubeStrata strata;
    ASSERT_TRUE(strata.allocate(kInputs, n));
    EXPECT_EQ(strata.bitmapBytes(), (n + 7) / 8);
    for (int32_t cycle = 0; cycle < kCycles; ++cycle) {
      std::vector<std::vector<int>> hits(kInputs, std::vector<int>(n, 0));
      for (int32_t r = 0; r < n; ++r) {
        for (int32_t input = 0; input < kInputs; ++input) {
          double u = uniform(source);
          double moved = strata.pick(u, cycle * n + r, input);
          ASSERT_GT(moved, 0.0);
          ASSERT_LT(moved, 1.0);
          int32_t stratum = static_cast<int32_t>(moved * n);
          ASSERT_LT(stratum, n);
          hits[input][stratum] += 1;
          EXPECT_NEAR(moved * n - stratum, u * n - std::floor(u * n), std::ldexp(n, -24)) << "n " << n;
        }
      }
      for (int32_t input = 0; input < kInputs; ++input) {
        for (int32_t s = 0; s < n; ++s) ASSERT_EQ(hits[input][s], 1) << "n " << n << " stratum " << s;
        EXPECT_EQ(strata.freeStrata(input), 0);
      }
    }
  }
}

// A draw beside an edge of its stratum whose float (a run keeps uniforms as floats) lies on or across the edge
// is kept as the float a step inside; any other stays as drawn. Draws of runs of 20,000 iterations, whose
// whole number from 1 to 100 drawn evenly (the smallest value whose share reaches the uniform) took the
// neighbouring stratum's value, so that a value came 199 or 201 times.
TEST(LatinHypercubeStrata, KeepsEachDrawsFloatInsideItsStratum) {
  constexpr int32_t kStrata = 20000;
  struct Case {
    const char* where;
    double u;
    float kept;
  };
  const Case cases[] = {
      {"beside the lower edge 0.5, a float itself", 0.50000001800000005, std::nextafter(0.5f, 1.0f)},
      {"beside the lower edge 0.19", 0.19000000500000003, std::nextafter(0.19f, 1.0f)},
      {"beside the upper edge 0.61", 0.60999998900000008, std::nextafter(0.61f, 0.0f)},
      {"inside", 0.25002500000000002, 0.250025f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    LatinHypercubeStrata strata;
    ASSERT_TRUE(strata.allocate(1, kStrata));
    const int32_t stratum = static_cast<int32_t>(c.u * kStrata);
    const double picked = strata.pick(c.u, 0, 0);
    EXPECT_EQ(StoredUniform(picked), c.kept);
    if (StoredUniform(c.u) == c.kept) {
      EXPECT_EQ(picked, c.u);  // left as drawn, bit for bit
    }
    EXPECT_EQ(std::ceil(StoredUniform(picked) * 100.0), stratum / 200 + 1);
  }
}

using Instructions = LatinHypercubeStrata::Instructions;
constexpr Instructions kEveryInstructionSet[] = {Instructions::Baseline, Instructions::Deposit};

// The strata as the rule states them, found by a plain scan: a draw whose stratum is used in the cycle
// moves to the (t + 1)-th free stratum, t = (strata - place in the cycle) * u (at most the free ones less 1),
// keeping its offset; a cycle that ended, or an input with none free, starts over. (The scan counts the
// free strata of whole words of 64 first, so that many strata stay quick to test.)
class PlainStrata {
 public:
  PlainStrata(int32_t inputs, int32_t n) : n_(n), taken_(inputs), free_(inputs) { reset(); }
  void reset() {
    for (auto& taken : taken_) taken.assign((n_ + 63) / 64, 0);
    free_.assign(free_.size(), n_);
  }
  double pick(double u, int32_t iteration, int32_t input) {
    std::vector<uint64_t>& taken = taken_[input];
    const auto isTaken = [&taken](int32_t s) { return (taken[s / 64] >> (s % 64)) & 1; };
    const int32_t k = std::clamp(static_cast<int32_t>(u * n_), 0, n_ - 1);
    int32_t chosen = k;
    if (isTaken(k)) {
      if ((iteration % n_ == 0 && iteration > 0) || free_[input] == 0) {
        taken.assign(taken.size(), 0);
        free_[input] = n_;
      } else {
        int32_t t = std::min(static_cast<int32_t>((n_ - iteration % n_) * u), free_[input] - 1);
        int32_t s = 0;
        for (int32_t free; t >= (free = 64 - std::popcount(taken[s / 64])); s += 64) t -= free;
        for (chosen = -1; chosen < 0; ++s)
          if (!isTaken(s) && t-- == 0) chosen = s;
      }
    }
    taken[chosen / 64] |= uint64_t{1} << (chosen % 64);
    --free_[input];
    if (chosen == k) return KeptAsFloat(u, chosen);
    const double moved = u + static_cast<double>(chosen - k) / n_;
    return KeptAsFloat(moved > 0.0 && moved < 1.0 ? moved : (chosen + 0.5) / n_, chosen);
  }
  int32_t freeStrata(int32_t input) const { return free_[input]; }

 private:
  // The value as a run keeps it, a float, strictly inside the stratum: its own float when that is, else the
  // float a step from it that is.
  double KeptAsFloat(double value, int32_t stratum) const {
    const auto inside = [&](float f) { return f * double(n_) > stratum && f * double(n_) < stratum + 1.0; };
    const float own = StoredUniform(value);
    if (inside(own)) return value;
    for (const float toward : {0.0f, 1.0f})
      if (inside(std::nextafter(own, toward))) return std::nextafter(own, toward);
    return value;
  }

  int32_t n_;
  std::vector<std::vector<uint64_t>> taken_;
  std::vector<int32_t> free_;
};

const char* NameOf(Instructions instructions) {
  switch (instructions) {
    case Instructions::Baseline: return "baseline";
    case Instructions::Deposit: return "deposit";
  }
  return "?";
}

// The strata chosen are those of a plain scan, draw for draw, across word and block edges, partial last
// words and blocks and several cycles, with every instruction set (a fixed seed's samples depend on the
// very stratum). Draws crowded towards 0 leave the free strata far from where the draws land, so the
// search goes over many blocks, both ways.
TEST(LatinHypercubeStrata, ChoosesTheSameStratumAsAPlainScan) {
  const std::pair<const char*, double (*)(double)> shapes[] = {{"even", [](double u) { return u; }},
                                                               {"crowded", [](double u) { return u * u * u; }}};
  for (Instructions instructions : kEveryInstructionSet) {
    std::mt19937_64 source(11);
    std::uniform_real_distribution<double> uniform(1e-9, 1.0 - 1e-9);
    for (const auto& [shape, draw] : shapes) {
      for (int32_t n : {3, 64, 300, 512, 513, 4096, 9001}) {
        SCOPED_TRACE(::testing::Message() << NameOf(instructions) << ", " << shape << ", n " << n);
        LatinHypercubeStrata strata;
        ASSERT_TRUE(strata.allocate(1, n, instructions));
        PlainStrata plain(1, n);
        for (int32_t iteration = 0; iteration < 2 * n + n / 3; ++iteration) {
          const double u = std::max(draw(uniform(source)), 1e-12);
          ASSERT_EQ(strata.pick(u, iteration, 0), plain.pick(u, iteration, 0)) << "iteration " << iteration;
          ASSERT_EQ(strata.freeStrata(0), plain.freeStrata(0));
        }
      }
    }
  }
}

// A run's iterations drawn and picked ahead, batch by batch, give the plain scan's values one by one, with
// every instruction set: the ends of cycles (few strata left, far apart), cycles inside a simulation, and
// the strata freed again for each new simulation.
TEST(LatinHypercubeStrata, RunsPickedAheadMatchAPlainScan) {
  struct Case {
    const char* name;
    int32_t inputs, strata, iterations, simulations;
  };
  const Case cases[] = {
      {"one cycle over many blocks", 3, 3000, 3000, 2},
      {"a partial last block and word", 2, 1537, 1537, 3},
      {"cycles inside a simulation", 4, 700, 2000, 2},
      {"strata inside one word", 5, 40, 130, 3},
      {"one stratum", 2, 1, 20, 2},
      {"more strata than one tree node holds (131,072)", 1, 300000, 300000, 1},
      // Inputs enough that the batch after the one taken is picked on the other thread meanwhile.
      {"many inputs, cycles inside a simulation", 24, 3000, 7000, 2},
  };
  for (Instructions instructions : kEveryInstructionSet) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << NameOf(instructions) << ", " << c.name);
      LatinHypercubeStrata strata;
      ASSERT_TRUE(strata.allocate(c.inputs, c.strata, instructions));
      PlainStrata plain(c.inputs, c.strata);
      RandomState random{}, reference{};
      SeedRandomState(random, 99);
      SeedRandomState(reference, 99);
      std::vector<float> u(static_cast<std::size_t>(c.inputs)), expected(u.size());
      for (int32_t simulation = 0; simulation < c.simulations; ++simulation) {
        strata.reset();
        plain.reset();
        for (int32_t iteration = 0; iteration < c.iterations; ++iteration) {
          strata.drawIteration(random, iteration, c.iterations - 1, u.data(), c.inputs);
          for (int32_t input = 0; input < c.inputs; ++input)
            expected[input] = StoredUniform(plain.pick(NextOpenRandom(reference), iteration, input));
          ASSERT_EQ(u, expected) << "simulation " << simulation << ", iteration " << iteration;
        }
        // The last batch of a simulation is taken whole: no strata are held for iterations not run.
        for (int32_t input = 0; input < c.inputs; ++input) ASSERT_EQ(strata.freeStrata(input), plain.freeStrata(input));
      }
    }
  }
}

// Whole cycles drawn as a run draws them, at sizes on and beside the tables' edges (one stratum, a word of
// 64, a block of 512, a group of 8,192, a supergroup of 131,072) and with strata enough that a batch picks
// more than 512 iterations ahead: every value is the plain scan's, and each input's strata of a cycle are
// each stratum once. An odd count of inputs leaves one picked alone beside the pairs.
TEST(LatinHypercubeStrata, WholeCyclesAtTheTablesEdgesAreThePlainScansPermutations) {
  struct Case {
    int32_t strata, inputs, cycles;
  };
  const Case cases[] = {{1, 3, 4},      {2, 3, 4},      {63, 3, 3},    {64, 3, 3},   {65, 3, 3},
                        {511, 3, 2},    {512, 3, 2},    {513, 3, 2},   {8191, 3, 1}, {8193, 3, 1},
                        {131071, 1, 1}, {131073, 1, 1}, {200003, 2, 1}};
  for (Instructions instructions : kEveryInstructionSet) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << NameOf(instructions) << ", " << c.strata << " strata");
      LatinHypercubeStrata strata;
      ASSERT_TRUE(strata.allocate(c.inputs, c.strata, instructions));
      PlainStrata plain(c.inputs, c.strata);
      RandomState random{}, reference{};
      SeedRandomState(random, 2027);
      SeedRandomState(reference, 2027);
      const int32_t iterations = c.strata * c.cycles;
      std::vector<float> u(static_cast<std::size_t>(c.inputs)), expected(u.size());
      std::vector<std::vector<int32_t>> hits(u.size(), std::vector<int32_t>(static_cast<std::size_t>(c.strata)));
      for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        strata.drawIteration(random, iteration, iterations - 1, u.data(), c.inputs);
        for (int32_t input = 0; input < c.inputs; ++input)
          expected[input] = StoredUniform(plain.pick(NextOpenRandom(reference), iteration, input));
        ASSERT_EQ(u, expected) << "iteration " << iteration;
        for (int32_t input = 0; input < c.inputs; ++input)
          hits[input][static_cast<int32_t>(static_cast<double>(u[input]) * c.strata)] += 1;
        if ((iteration + 1) % c.strata > 0) continue;
        for (int32_t input = 0; input < c.inputs; ++input) {
          const auto once = std::count(hits[input].begin(), hits[input].end(), 1);
          ASSERT_EQ(once, c.strata) << "input " << input << ", the cycle ending at iteration " << iteration;
          std::fill(hits[input].begin(), hits[input].end(), 0);
        }
      }
    }
  }
}

// The last free strata of a cycle lying far apart: a draw on a used stratum goes to the free one of its rank,
// whichever of them it is, with every instruction set. In words with empty words between them (and in the
// first and last word of a block and of the next block); and of millions, in supergroups of 131,072 far
// apart (the first and last stratum of a supergroup and of the next, on both sides of the first 2,097,152
// strata, whose supergroups' counts are read at once).
TEST(LatinHypercubeStrata, FindsEachOfTheLastFreeStrataFarApart) {
  struct Case {
    int32_t n;
    std::vector<int32_t> kept;  // in order
  };
  const Case cases[] = {
      {1100, {0, 63, 64, 200, 511, 512, 1099}},
      {2400000, {0, 131071, 131072, 2097151, 2097152, 2228223, 2228224, 2399999}},
  };
  for (const Case& c : cases) {
    const int32_t n = c.n;
    const auto keptCount = static_cast<int32_t>(c.kept.size());
    for (Instructions instructions : kEveryInstructionSet) {
      for (int32_t rank = 0; rank < keptCount; ++rank) {
        SCOPED_TRACE(::testing::Message() << n << " strata, " << NameOf(instructions) << ", rank " << rank);
        LatinHypercubeStrata strata;
        ASSERT_TRUE(strata.allocate(1, n, instructions));
        int32_t iteration = 0;
        for (int32_t s = 0, next = 0; s < n; ++s) {
          if (next < keptCount && s == c.kept[next])
            ++next;
          else
            strata.pick((s + 0.5) / n, iteration++, 0);
        }
        ASSERT_EQ(strata.freeStrata(0), keptCount);
        // The rank is keptCount * u, and the draw's own stratum is used (a quarter stratum past the middle of
        // the rank's share: a draw on the edge of a stratum has no offset to keep).
        const double u = (rank + 0.5) / keptCount + 0.25 / n;
        ASSERT_TRUE(strata.used(0, static_cast<int32_t>(u * n)));
        const double moved = strata.pick(u, iteration, 0);
        // The moved value keeps the draw's offset inside its stratum (up to rounding at millions of strata).
        EXPECT_NEAR(moved * n, c.kept[rank] + (u * n - std::floor(u * n)), 1e-6);
        EXPECT_TRUE(strata.used(0, c.kept[rank]));
        EXPECT_EQ(strata.freeStrata(0), keptCount - 1);
      }
    }
  }
}

TEST(LatinHypercubeStrata, ADrawWhoseStratumIsFreeKeepsItsValue) {
  LatinHypercubeStrata strata;
  ASSERT_TRUE(strata.allocate(1, 10));
  EXPECT_EQ(strata.freeStrata(0), 10);
  EXPECT_EQ(strata.pick(0.37, 0, 0), 0.37);
  EXPECT_TRUE(strata.used(0, 3));
  EXPECT_EQ(strata.freeStrata(0), 9);
  // Stratum 3 is taken: the second draw of the cycle moves to a free one and keeps its offset 0.07.
  double moved = strata.pick(0.37, 1, 0);
  EXPECT_NE(static_cast<int>(moved * 10), 3);
  EXPECT_NEAR(moved * 10 - std::floor(moved * 10), 0.7, 1e-9);
}

TEST(LatinHypercubeStrata, OneStratumStartsANewCycleAtEveryIteration) {
  LatinHypercubeStrata strata;
  ASSERT_TRUE(strata.allocate(1, 1));
  for (int32_t iteration = 0; iteration < 5; ++iteration) EXPECT_EQ(strata.pick(0.25, iteration, 0), 0.25);
}

TEST(LatinHypercubeStrata, ResetFreesEveryStratum) {
  LatinHypercubeStrata strata;
  ASSERT_TRUE(strata.allocate(2, 300));
  for (int32_t r = 0; r < 100; ++r) strata.pick(0.5, r, 1);
  EXPECT_EQ(strata.freeStrata(1), 200);
  strata.reset();
  EXPECT_EQ(strata.freeStrata(1), 300);
  EXPECT_FALSE(strata.used(1, 150));
}

// More draws in a cycle than its iteration accounts for (an input evaluated again) still lands in a
// free stratum, and a full cycle starts over, instead of reading past the free strata.
TEST(LatinHypercubeStrata, ExtraDrawsStayInsideTheCycle) {
  LatinHypercubeStrata strata;
  ASSERT_TRUE(strata.allocate(1, 4));
  for (int draw = 0; draw < 4; ++draw) strata.pick(0.9, 0, 0);
  EXPECT_EQ(strata.freeStrata(0), 0);
  double moved = strata.pick(0.9, 0, 0);
  EXPECT_DOUBLE_EQ(moved, 0.9);
  EXPECT_EQ(strata.freeStrata(0), 3);
}

// A draw on the lower edge of its stratum moved to stratum 0 stays above 0.
TEST(LatinHypercubeStrata, AMovedDrawNeverBecomesZero) {
  LatinHypercubeStrata strata;
  ASSERT_TRUE(strata.allocate(1, 2));
  strata.pick(0.75, 0, 0);                // stratum 1 taken
  double moved = strata.pick(0.5, 1, 0);  // exactly on stratum 1's edge: goes to stratum 0
  EXPECT_GT(moved, 0.0);
  EXPECT_LT(moved, 0.5);
}

// A run draws each iteration's uniforms through drawIteration, which picks later iterations ahead: the
// values and the generator's state after each iteration are those of drawing and picking one by one, also
// when something comes between iterations that the picks made ahead did not foresee, and where cycles
// start inside a simulation (strata fewer than its iterations).
TEST(LatinHypercubeStrata, DrawingIterationsAheadGivesTheOneByOneValues) {
  enum class Between { Nothing, OtherDraws, AnExtraPick, ASkippedIteration, MonteCarloDraws, ANewSimulation };
  struct Case {
    const char* name;
    int32_t inputs, strata, iterations;  // iterations per simulation
    Between between;
    int32_t every;  // what comes between happens after every `every`-th iteration
  };
  const Case cases[] = {
      {"one input, strata as iterations", 1, 700, 700, Between::Nothing, 1},
      {"many inputs, strata as iterations", 40, 3000, 3000, Between::Nothing, 1},
      {"strata fewer than iterations: cycles inside", 5, 97, 1000, Between::Nothing, 1},
      {"one stratum", 3, 1, 50, Between::Nothing, 1},
      {"the generator drawn from (a correlation)", 6, 1200, 1200, Between::OtherDraws, 137},
      {"the generator drawn from after every iteration", 4, 300, 300, Between::OtherDraws, 1},
      {"an input picked again", 6, 600, 600, Between::AnExtraPick, 89},
      {"an input picked again, cycles inside", 3, 50, 400, Between::AnExtraPick, 13},
      {"inputs picked again in turn, cycles inside", 4, 50, 400, Between::AnExtraPick, 11},
      {"inputs picked again in turn, many inputs", 7, 300, 900, Between::AnExtraPick, 5},
      {"an iteration not drawn", 5, 800, 800, Between::ASkippedIteration, 211},
      {"an iteration not drawn, cycles inside", 4, 60, 500, Between::ASkippedIteration, 7},
      {"iterations drawn by Monte Carlo (a macro)", 5, 800, 800, Between::MonteCarloDraws, 97},
      {"simulations", 4, 500, 500, Between::ANewSimulation, 1},
      // Inputs enough that the batch after the one taken is picked on another thread meanwhile.
      {"many inputs, cycles inside", 40, 97, 1500, Between::Nothing, 1},
      {"many inputs, the generator drawn from", 40, 3000, 3000, Between::OtherDraws, 701},
      {"many inputs, an input picked again", 30, 2000, 2000, Between::AnExtraPick, 433},
      {"many inputs, an input picked again, cycles inside", 30, 300, 2000, Between::AnExtraPick, 157},
      {"many inputs, an iteration not drawn", 40, 3000, 3000, Between::ASkippedIteration, 523},
      {"many inputs, iterations drawn by Monte Carlo", 40, 3000, 3000, Between::MonteCarloDraws, 611},
      {"many inputs, simulations", 40, 3000, 3000, Between::ANewSimulation, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatinHypercubeStrata ahead, oneByOne;
    ASSERT_TRUE(ahead.allocate(c.inputs, c.strata));
    ASSERT_TRUE(oneByOne.allocate(c.inputs, c.strata));
    RandomState random{}, reference{};
    SeedRandomState(random, 4711);
    SeedRandomState(reference, 4711);
    std::vector<float> u(static_cast<std::size_t>(c.inputs)), expected(u.size());
    int32_t iteration = 0;
    for (int32_t step = 0; step < 3 * c.iterations; ++step) {
      ahead.drawIteration(random, iteration, c.iterations - 1, u.data(), c.inputs);
      for (int32_t input = 0; input < c.inputs; ++input)
        expected[input] = StoredUniform(oneByOne.pick(NextOpenRandom(reference), iteration, input));
      ASSERT_EQ(u, expected) << "step " << step;
      ASSERT_EQ(std::memcmp(&random, &reference, sizeof random), 0) << "step " << step;
      iteration += 1;
      const bool now = step % c.every == c.every - 1;
      if (iteration == c.iterations || (now && c.between == Between::ANewSimulation)) {
        ahead.reset();
        oneByOne.reset();
        iteration = 0;
      }
      if (!now) continue;
      switch (c.between) {
        case Between::OtherDraws:
          for (int k = 0; k < 29; ++k) NextRandom(random), NextRandom(reference);
          break;
        case Between::AnExtraPick: {
          // Each input in turn: its strata run out before its cycle ends, while the others' do not.
          const int32_t input = (step / c.every) % c.inputs;
          const double x = NextOpenRandom(random);
          ASSERT_EQ(ahead.pick(x, iteration, input), oneByOne.pick(NextOpenRandom(reference), iteration, input));
          break;
        }
        case Between::ASkippedIteration:
          if (iteration + 1 < c.iterations) iteration += 1;
          break;
        case Between::MonteCarloDraws:
          for (int32_t input = 0; input < c.inputs; ++input) NextOpenRandom(random), NextOpenRandom(reference);
          break;
        case Between::Nothing:
        case Between::ANewSimulation: break;
      }
    }
  }
}

// More inputs drawn than the tables know: those keep their draws, and the others are picked as ever.
TEST(LatinHypercubeStrata, DrawingMoreInputsThanTheTablesKnowKeepsTheirDraws) {
  LatinHypercubeStrata ahead, oneByOne;
  ASSERT_TRUE(ahead.allocate(3, 40));
  ASSERT_TRUE(oneByOne.allocate(3, 40));
  RandomState random{}, reference{};
  SeedRandomState(random, 5);
  SeedRandomState(reference, 5);
  std::vector<float> u(5), expected(5);
  for (int32_t iteration = 0; iteration < 40; ++iteration) {
    ahead.drawIteration(random, iteration, 39, u.data(), 5);
    for (int32_t input = 0; input < 5; ++input) {
      const double x = NextOpenRandom(reference);
      expected[input] = StoredUniform(input < 3 ? oneByOne.pick(x, iteration, input) : x);
    }
    ASSERT_EQ(u, expected) << "iteration " << iteration;
  }
}

TEST(LatinHypercubeStrata, NoTablesLeaveTheDrawAlone) {
  LatinHypercubeStrata strata;
  EXPECT_EQ(strata.pick(0.3, 4, 0), 0.3);
}

}  // namespace
}  // namespace vxk::testing
