// The result record of the engine's older exports: the spreadsheet's floating-point array layout, with the
// call's status as element 0. Callers copy what they need before the next such call.
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
struct SampleResultArray {
  uint16_t rows;
  uint16_t columns;
  double values[1002];  // rows x columns, row by row
};
#pragma pack(pop)

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(SampleResultArray, values) == 4);
static_assert(sizeof(SampleResultArray) == 4 + 1002 * 8);
#endif
