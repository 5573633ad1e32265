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
// one. Stored values are floats, so draws of continuous data can round to one value; such coincidences stay
// below a tenth of a sample (0.1 % of 5,000 normal draws, 6 % of a million).
bool isDiscreteSample(std::span<const double> sorted);
bool isDiscreteSample(std::span<const float> sorted);

// Compact in place, keeping the order of the rest; return the new length.
std::size_t removeErrorValues(std::span<double> values);
std::size_t removeFilteredValues(std::span<double> values);
// Both markers, as the series reader does when asked to remove invalid values.
std::size_t removeInvalidValues(std::span<float> values);

// Float to double, the error marker becoming the double marker. out must hold values.size() doubles.
void widenFloatArray(std::span<const float> values, std::span<double> out);

}  // namespace vxk::stats
