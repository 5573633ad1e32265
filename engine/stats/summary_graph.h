// The summary graph over a range of outputs: for each output a band (low value, mean, high value),
// interpolated across the outputs onto a number of points.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vxk/sample_result_array.h"

namespace vxk::stats {

struct SummaryBand {
  double low;
  double mean;
  double high;
};

// A bound of the band: a probability from 0 to 1 (the value at that probability), or minus a number of
// standard deviations (-2: two standard deviations below the mean for the low bound, above for the high).
struct SummaryGraphRequest {
  std::int32_t firstOutput;
  std::int32_t lastOutput;
  double low;
  double high;
  std::int32_t points;
  double scale;
  double minValue;
  double maxValue;
};

// The band of one output's ascending values (errors and filtered values removed), each bound clamped to
// the sample's range; (0, 0, 0) for no value.
SummaryBand summaryBandOf(std::span<const float> sorted, double low, double high);

// Reads one output's ascending values of the simulation, returning the read's status.
using SortedOutputReader = std::function<std::int16_t(std::int32_t output, std::vector<float>& sorted)>;

// (rows x 3): row 0 (status, 0, 0), then rows 1..points interpolating the bands of the outputs linearly,
// each element clamped to [minValue, maxValue] and multiplied by scale. Status 1 for more than 200 points,
// fewer than 0, an empty output range or a probability bound above 1; 12 when memory is short; a failed
// read ends with its status.
void fillSummaryGraph(const SummaryGraphRequest& request, const SortedOutputReader& readSorted, SampleResultArray& out);

}  // namespace vxk::stats
