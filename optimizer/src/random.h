// Each population's own subtractive random generator, the set of distinct doubles, and the duplicate test
// of the generation step.
#pragma once

#include <cstdint>

#include "heap.h"
#include "records.h"

namespace gx {

struct Population;

// Seed 0 is replaced by a time-based seed, a negative seed by the calendar time; the seed field keeps the
// seed really used, so that it repeats the run.
void SeedRandom(SubtractiveGenerator& generator, int32_t seed);
// [0, 1) in steps of 1e-9.
double RandomUniform(SubtractiveGenerator& generator);
// 0 .. n - 1 for n > 0.
int32_t RandomInteger(SubtractiveGenerator& generator, int32_t n);

// False when duplicates are not allowed and the organism to evaluate equals one of the population.
bool EvalOrganismIsNew(const Population& pop);

// A hash set of distinct doubles whose arrays live in the shared heap; the record is the owner's.
struct DoubleValueSet {
  int32_t size;   // value places: the largest prime below twice the capacity; 0 after a failed creation
  int32_t count;  // values inserted
  GxHeapHandle indexToPlace;
  GxHeapHandle placeToIndex;
  GxHeapHandle values;
};

void ValueSetCreate(DoubleValueSet& set, int32_t capacity);
// True when x was new and has been added as index count.
bool ValueSetInsert(DoubleValueSet& set, double x);
int32_t ValueSetIndexOf(const DoubleValueSet& set, double x);
double ValueSetValueAt(const DoubleValueSet& set, int32_t k);
void ValueSetDestroy(DoubleValueSet& set);

// CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion) of the double's bytes, masked to 31 bits.
uint32_t ValueHash(double x);

}  // namespace gx
