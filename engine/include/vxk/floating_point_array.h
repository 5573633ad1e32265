// The spreadsheet's floating-point array, as the engine's exports take it: rows and columns, then
// rows x columns doubles row by row. The doubles start at offset 4, so they are not aligned for direct
// access through a double pointer.
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
struct FloatingPointArray {
  uint16_t rows;
  uint16_t columns;
  double values[];
};
#pragma pack(pop)
