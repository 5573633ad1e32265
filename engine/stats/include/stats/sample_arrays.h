// Small operations on sample arrays shared by the statistics, graph and convergence code.
#pragma once

#include <cstddef>
#include <span>

namespace vxk::stats {

// True when two neighbours of an ascending array are equal (the sample has ties); false for fewer than 2.
// Doubles and floats compare by value.
bool hasAdjacentEqualValues(std::span<const double> sorted);
bool hasAdjacentEqualValues(std::span<const float> sorted);
// The float tie test of the older exports: neighbours with the same 32-bit pattern.
bool hasAdjacentEqualFloatBits(std::span<const float> sorted);

// Whether an ascending sample is discrete data for its mode: at least a tenth of its values repeat an earlier
// one, and its distinct values are few against the sample (at most twice its square root). Stored values are
// floats, so draws of continuous data round to one value more often the larger the sample (a tenth of a
// million draws of N(1E6, 1E5)); they still have nearly as many distinct values as draws.
bool isDiscreteSample(std::span<const double> sorted);
bool isDiscreteSample(std::span<const float> sorted);
// The same rule for an ascending sample of `size` values of which `distinct` differ.
bool isDiscreteCount(std::size_t size, std::size_t distinct);

// Compact in place, keeping the order of the rest; return the new length.
std::size_t removeErrorValues(std::span<double> values);
std::size_t removeFilteredValues(std::span<double> values);
// Both markers, as the series reader does when asked to remove invalid values.
std::size_t removeInvalidValues(std::span<float> values);

// Float to double, the error marker becoming the double marker. out must hold values.size() doubles.
void widenFloatArray(std::span<const float> values, std::span<double> out);

}  // namespace vxk::stats
