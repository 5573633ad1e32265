// The engine's ascending sorts, in place (a long series of doubles through a copy when memory allows), shared
// by statistics, sensitivity, convergence and graph points.
// A companion array, when given, receives the same moves as the values; it must be as long as the values.
#pragma once

#include <cstdint>
#include <span>

namespace vxk::stats {

void sortFloatArray(std::span<float> values);
void sortFloatArray(std::span<float> values, std::span<std::int32_t> companion);
void sortLongArray(std::span<std::int32_t> values);
void sortLongArray(std::span<std::int32_t> values, std::span<std::int32_t> companion);
void sortDoubleArray(std::span<double> values);

}  // namespace vxk::stats
