// The series of one simulation as the results store of the attached instance hands them out, with the
// iteration filter applied (filter mask 2), for the sensitivity computations. Without an attached
// instance there are no values and every read fails.
#pragma once

#include <cstdint>
#include "sensitivity/simulation_series.h"

namespace vxk::sensitivity {

class StoredSimulationSeries : public SimulationSeries {
 public:
  explicit StoredSimulationSeries(std::int32_t sim);

  std::int32_t length() const override { return length_; }
  // A series the store holds fewer values of than length() is padded with the error marker.
  std::int16_t read(SeriesKind kind, std::int32_t index, std::span<float> out) const override;

 private:
  std::int32_t sim_;
  std::int32_t length_;
};

}  // namespace vxk::sensitivity
