// The engine's ascending sorts, in place (a long series of doubles through a copy when memory allows), shared
// by statistics, sensitivity, convergence and graph points.
// A companion array, when given, receives the same moves as the values; it must be as long as the values.
// Ordered doubles hold their zeros in sign order (-0 before 0), whichever way they were ordered.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vxk::stats {

void sortFloatArray(std::span<float> values);
void sortFloatArray(std::span<float> values, std::span<std::int32_t> companion);
void sortLongArray(std::span<std::int32_t> values);
void sortLongArray(std::span<std::int32_t> values, std::span<std::int32_t> companion);
void sortDoubleArray(std::span<double> values);
// Merges added (ascending) into ordered (ascending) as a stable merge of the two does, ordered's values first
// among equal ones (zeros aside). The ordered values above each added one move as one block: a few values merged into many
// cost the move of the many, not a comparison each.
void mergeSortedValues(std::vector<double>& ordered, std::span<const double> added);

}  // namespace vxk::stats
