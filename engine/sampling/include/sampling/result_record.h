// The process's one result record of the engine's older exports (distribution entry points, sample
// values, older statistics): each such call overwrites it and returns its address.
#pragma once

#include <cstdint>

#include "vxk/sample_result_array.h"

namespace vxk {

SampleResultArray& ProcessResultRecord();

// Sets the record's shape.
inline void SetResultShape(SampleResultArray& record, uint16_t rows, uint16_t columns) {
  record.rows = rows;
  record.columns = columns;
}

}  // namespace vxk
