// Reads the elements of a SampleResultArray (its doubles are not aligned for direct access).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "vxk/sample_result_array.h"

inline std::vector<double> resultElements(const SampleResultArray& result) {
  std::vector<double> v(std::size_t{result.rows} * result.columns);
  std::memcpy(v.data(), reinterpret_cast<const unsigned char*>(&result) + offsetof(SampleResultArray, values),
              v.size() * sizeof(double));
  return v;
}
