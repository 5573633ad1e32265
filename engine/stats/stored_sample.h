// One stored series as the statistics exports read it from the results store of the attached instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "instance_state.h"
#include "stats/kept_series.h"

namespace vxk::stats {

// The series a per-series export names: a negative index i selects input number -i-1 whatever the kind.
struct SeriesName {
  std::int32_t kind;
  std::int32_t index;
};
SeriesName seriesNamed(std::int32_t kind, std::int32_t index);

// The values of the completed iterations of a simulation as doubles, read with the active filters applied
// and the filtered values removed; ordered, the error values are removed too and the rest sorted. One
// scratch array for the whole series, released with the object.
class StoredSample {
 public:
  StoredSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim, bool ordered);

  std::int16_t status() const { return status_; }
  std::span<double> values() const { return {values_.get(), size_}; }

 private:
  std::unique_ptr<double[]> values_;
  std::size_t size_ = 0;
  std::int16_t status_ = 0;
};

// The series of a simulation as this process last read it, taken on by the iterations stored since, as the
// kept series give it (stats/kept_series.h). No sample when it cannot serve: active filters, an empty series, a
// series no run lengthens that was not kept, a value that no order holds, a read that failed, no memory; the
// caller then reads the whole series.
GrownSample grownSample(const EngineInstanceState& state, SeriesName series, std::int32_t sim);

}  // namespace vxk::stats
