// A set of distinct doubles whose arrays live in the shared heap (the record itself is its owner's), for
// solving methods that number distinct values.
#pragma once

#include <cstdint>

#include "heap.h"

namespace gx {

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
