#include "random.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gxlib/gxlib32.h>

#include <vexa/win/clock.h>

#include "population.h"

namespace gx {
namespace {

constexpr int32_t kModulus = 1000000000;
constexpr uint64_t kEmptyPlace = 0x0008D83AFF3E96B1ull;  // the bit pattern of 1.23e-308

// The process's own linear congruential sequence that varies time-based seeds within one tick.
uint32_t processSequence = 1;

int32_t NextProcessRandom() {
  processSequence = processSequence * 214013u + 2531011u;
  return static_cast<int32_t>((processSequence >> 16) & 0x7FFF);
}

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

bool IsEmptyPlace(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits == kEmptyPlace;
}

int32_t Find(const DoubleValueSet& set, const double* values, double x) {
  uint32_t size = static_cast<uint32_t>(set.size);
  uint32_t place = ValueHash(x) % size;
  uint32_t step = ValueHash(-x) % size;
  if (step == 0) step = 1;
  while (!(values[place] == x) && !IsEmptyPlace(values[place])) place = static_cast<uint32_t>((uint64_t{place} + step) % size);
  return static_cast<int32_t>(place);
}

}  // namespace

void SeedRandom(SubtractiveGenerator& generator, int32_t seed) {
  if (seed == 0) seed = std::abs(static_cast<int32_t>(vexa::win::tickCount() + static_cast<uint32_t>(NextProcessRandom())));
  if (seed < 0) seed = static_cast<int32_t>(std::labs(static_cast<long>(std::time(nullptr))) & 0x7FFFFFFF);
  generator.seed = seed;
  int32_t* table = generator.table;
  int32_t mj = static_cast<int32_t>(static_cast<uint32_t>(seed) + 100007836u) % kModulus;
  table[54] = mj;
  int32_t mk = 1;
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
  generator.i = 0;
  generator.j = 31;
}

double RandomUniform(SubtractiveGenerator& generator) {
  if (++generator.i == 55) generator.i = 0;
  if (++generator.j == 55) generator.j = 0;
  int32_t x = generator.table[generator.i] - generator.table[generator.j];
  if (x < 0) x += kModulus;
  generator.table[generator.i] = x;
  return x * 1e-9;
}

int32_t RandomInteger(SubtractiveGenerator& generator, int32_t n) {
  return static_cast<int32_t>(RandomUniform(generator) * n);
}

bool EvalOrganismIsNew(const Population& pop) {
  if (pop.record->duplicatesAllowed == 1) return true;
  if (pop.slot(0).result.flag == kNeverCalculated) return true;
  int32_t eval = pop.n() + kEvalSlot;
  auto equal = [&](int32_t s) {
    for (int32_t c = 0; c < pop.chromosomeCount(); ++c) {
      const double* a = pop.genes(eval, c);
      const double* b = pop.genes(s, c);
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

uint32_t ValueHash(double x) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc & 0x7FFFFFFFu;
}

void ValueSetCreate(DoubleValueSet& set, int32_t capacity) {
  set = {};
  if (capacity < 1 || capacity > INT32_MAX / 16) return;
  uint32_t places = static_cast<uint32_t>(2 * capacity);
  set.values = GxMemAlloc(kZeroFilledBlock, places * static_cast<uint32_t>(sizeof(double)));
  auto* values = Lock<double>(set.values);
  if (!values) {
    GxMemFree(set.values);
    set = {};
    return;
  }
  // The sieve runs over the bytes of the values block before they are filled.
  auto* marks = reinterpret_cast<unsigned char*>(values);
  for (uint32_t i = 2; i < static_cast<uint32_t>(capacity); ++i)
    if (!marks[i])
      for (uint32_t multiple = 2 * i; multiple < places; multiple += i) marks[multiple] = 1;
  uint32_t prime = places - 1;
  while (prime > 1 && marks[prime]) --prime;
  set.size = static_cast<int32_t>(prime);
  double empty;
  std::memcpy(&empty, &kEmptyPlace, sizeof empty);
  for (int32_t place = 0; place < set.size; ++place) values[place] = empty;
  uint32_t indexBytes = static_cast<uint32_t>(set.size) * sizeof(int32_t);
  set.indexToPlace = GxMemAlloc(kZeroFilledBlock, indexBytes);
  set.placeToIndex = GxMemAlloc(kZeroFilledBlock, indexBytes);
  if (!set.indexToPlace || !set.placeToIndex) ValueSetDestroy(set);
}

bool ValueSetInsert(DoubleValueSet& set, double x) {
  auto* values = Lock<double>(set.values);
  auto* indexToPlace = Lock<int32_t>(set.indexToPlace);
  auto* placeToIndex = Lock<int32_t>(set.placeToIndex);
  if (set.size == 0 || !values || !indexToPlace || !placeToIndex || set.count >= set.size) return false;
  int32_t place = Find(set, values, x);
  if (!IsEmptyPlace(values[place])) return false;
  values[place] = x;
  placeToIndex[place] = set.count;
  indexToPlace[set.count] = place;
  ++set.count;
  return true;
}

int32_t ValueSetIndexOf(const DoubleValueSet& set, double x) {
  const double* values = Lock<const double>(set.values);
  const int32_t* placeToIndex = Lock<const int32_t>(set.placeToIndex);
  if (set.size == 0 || !values || !placeToIndex) return -1;
  return placeToIndex[Find(set, values, x)];
}

double ValueSetValueAt(const DoubleValueSet& set, int32_t k) {
  const double* values = Lock<const double>(set.values);
  const int32_t* indexToPlace = Lock<const int32_t>(set.indexToPlace);
  if (!values || !indexToPlace || k < 0 || k >= set.count) return 0;
  return values[indexToPlace[k]];
}

void ValueSetDestroy(DoubleValueSet& set) {
  GxMemFree(set.values);
  GxMemFree(set.indexToPlace);
  GxMemFree(set.placeToIndex);
  set = {};
}

}  // namespace gx

using namespace gx;

GX_API double GxPopRandomDouble(GxPopulationHandle pop) {
  return WithPopulation<double>(pop, [](Population& p) { return RandomUniform(p.record->generator); });
}

GX_API int32_t GxPopRandomInteger(GxPopulationHandle pop, int32_t n) {
  return WithPopulation<int32_t>(
      pop, [&](Population& p) { return RandomInteger(p.record->generator, n) + Process().baseIndex; });
}

GX_API int32_t GxPopGetSeed(GxPopulationHandle pop) {
  return WithPopulation<int32_t>(pop, [](Population& p) { return p.record->generator.seed; });
}

