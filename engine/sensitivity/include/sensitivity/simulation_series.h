// The stored values that the sensitivity computations read: the input and output series of one
// simulation, as the results store hands them out with the iteration filter applied (filter mask 2).
// Values are the stored float32 values in iteration order; an error or missing value is the error marker
// and a value removed by the iteration filter is the filtered marker (vxk/value_markers.h).
#pragma once

#include <cstdint>
#include <span>

namespace vxk::sensitivity {

// Series kinds of the results store.
enum class SeriesKind : std::int16_t { input = 0, output = 1 };

class SimulationSeries {
 public:
  virtual ~SimulationSeries() = default;
  // Values per series: the iterations of a finished simulation, or those finished so far in the one running.
  virtual std::int32_t length() const = 0;
  // Copies series `index` (a kept-input index for inputs) into out, which holds length() values. Returns 0,
  // or the store's status when the series cannot be read.
  virtual std::int16_t read(SeriesKind kind, std::int32_t index, std::span<float> out) const = 0;
};

}  // namespace vxk::sensitivity
