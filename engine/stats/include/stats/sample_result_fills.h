// The older exports' results in the SampleResultArray: each takes the status of the series read (the
// read's values only count when it is 0) and writes status, shape and values. Series values come from
// the results store's reader with the active filters applied and error and filtered values removed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vxk/sample_result_array.h"

namespace vxk::stats {

// The elements of a result, built zeroed and stored whole: in the array the doubles follow two 16-bit
// counts, so they are not aligned for direct access.
using ResultElements = std::array<double, sizeof(SampleResultArray::values) / sizeof(double)>;
void storeResult(SampleResultArray& out, std::uint16_t rows, std::uint16_t columns, const ResultElements& elements);

// 9 x 1: status, min, max, mean, stdDev, variance, skewness, kurtosis, errorCount (sample divisor n - 1;
// what cannot be computed is 0, a variance of one value the error marker). Status 13 for no value.
void fillStatisticsResult(std::int16_t readStatus, std::span<const float> values, std::int32_t errorCount,
                          SampleResultArray& out);
// 20 x 1: status, then the values at probabilities 0.05, 0.10, ..., 0.95 of the ascending sample.
void fillPercentilesResult(std::int16_t readStatus, std::span<const float> sorted, SampleResultArray& out);
// 2 x 1: status, mode of the ascending sample.
void fillModeResult(std::int16_t readStatus, std::span<const float> sorted, SampleResultArray& out);
// 2 x 1: status, probability of the value target (direction 0) or value at the probability target.
void fillTargetResult(std::int16_t readStatus, std::span<const float> sorted, std::int16_t direction, double target,
                      SampleResultArray& out);
// 202 x 2: row 0 status and 0, then the points + 1 graph points (points capped at 200).
void fillGraphPointsResult(std::int16_t readStatus, std::span<const float> values, std::int16_t graphType,
                           std::int16_t points, double min, double max, double scale, SampleResultArray& out);

inline constexpr std::int32_t kMostCellDataValues = 1000;
// Cell data: at most 1000 iterations from firstIteration; this gives the last iteration to read.
std::int32_t lastCellDataIteration(std::int32_t firstIteration, std::int32_t lastIteration);
// (m + 2) x 1: status, m, then the m values read (filtered values stay minus infinity).
void fillCellDataResult(std::int16_t readStatus, std::span<const float> values, SampleResultArray& out);

}  // namespace vxk::stats
