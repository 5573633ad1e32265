/*
 * Keeps a 55-entry subtractive sequence in the population's record, so every draw changes state
 * that lives in the shared heap. SeedRandom must fill the table before RandomUniform can step
 * through it; RandomInteger scales one such draw, so both kinds of draw use up the same stream.
 * The duplicate test draws nothing: it compares the genes in the evaluation slot with those of the
 * organisms. The exports reach the generator through WithPopulation.
 */
#include "random.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include <gxlib/gxlib32.h>

#include <vexa/win/clock.h>

#include "population.h"

namespace gx {
namespace {

constexpr int32_t kModulus = 1000000000;

// The process's own linear congruential sequence that varies time-based seeds within one tick.
uint32_t processSequence = 1;

int32_t NextProcessRandom() {
  processSequence = processSequence * 214013u + 2531011u;
  return static_cast<int32_t>((processSequence >> 16) & 0x7FFF);
}

}  // namespace

void SeedRandom(SubtractiveGenerator& generator, int32_t seed) {
  if (seed == 0)
    seed = std::abs(static_cast<int32_t>(vexa::win::tickCount() + static_cast<uint32_t>(NextProcessRandom())));
  generator.seed = seed;
  // A negative seed asks for a time-based stream; the population keeps reporting the seed it was given.
  if (seed < 0) seed = static_cast<int32_t>(std::labs(static_cast<long>(std::time(nullptr))) & 0x7FFFFFFF);
  int32_t* table = generator.table;
  int32_t mj = static_cast<int32_t>(static_cast<uint32_t>(seed) + 100007836u) % kModulus;
  table[54] = mj;
  int32_t mk = 1;
  // Since 21 and 55 share no factor, k = 1 .. 54 reaches each of the entries 0 .. 53 once; k = 3
  // gives 63 % 55 = 8, entry 7. Entry 54 was set above.
  for (int k = 1; k <= 54; ++k) {
    int ii = (21 * k) % 55;
    table[ii - 1] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kModulus;
    mj = table[ii - 1];
  }
  for (int round = 0; round < 4; ++round)
    for (int m = 0; m < 55; ++m) {
      table[m] -= table[(m + 31) % 55];
      if (table[m] < 0) table[m] += kModulus;
    }
  // The indices stay 31 apart. RandomUniform advances before it reads, so the first draw is entry
  // 1 minus entry 32.
  generator.i = 0;
  generator.j = 31;
}

double RandomUniform(SubtractiveGenerator& generator) {
  if (++generator.i == 55) generator.i = 0;
  if (++generator.j == 55) generator.j = 0;
  int32_t x = generator.table[generator.i] - generator.table[generator.j];
  // Both operands lie in 0 .. 999999999, so one addition is enough to bring the difference back
  // into that range and keep the result below 1.
  if (x < 0) x += kModulus;
  generator.table[generator.i] = x;
  return x * 1e-9;
}

int32_t RandomInteger(SubtractiveGenerator& generator, int32_t n) {
  return static_cast<int32_t>(RandomUniform(generator) * n);
}

bool EvalOrganismIsNew(const Population& pop) {
  if (pop.record->duplicatesAllowed == 1) return true;
  // While slot 0 has no result yet, nothing is compared and the organism passes as new.
  if (pop.slot(0).result.flag == kNeverCalculated) return true;
  int32_t eval = pop.n() + kEvalSlot;
  auto equal = [&](int32_t s) {
    for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
      const double* a = pop.genes(eval, c);
      const double* b = pop.genes(s, c);
      // A gene block that can't be reached counts as different, so the organism is then evaluated
      // rather than dropped.
      if (!a || !b) return false;
      for (int32_t g = 0; g < pop.chromosome(c).geneCount; ++g)
        if (!(a[g] == b[g])) return false;
    }
    return true;
  };
  for (int32_t s = pop.n() - 1; s >= 0; --s)
    if (equal(s)) return false;
  return true;
}

}  // namespace gx

using namespace gx;

GX_API double GxPopRandomDouble(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return RandomUniform(p.record->generator); });
}

GX_API int32_t GxPopRandomInteger(GxPopulationHandle pop, int32_t n) {
  // The base index shifts the range: with base 1 and n = 6 the caller gets 1 .. 6.
  return WithPopulation<int32_t>(
      pop, [&](Population& p) { return RandomInteger(p.record->generator, n) + Process().baseIndex; });
}

GX_API int32_t GxPopGetSeed(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.record->generator.seed; });
}
