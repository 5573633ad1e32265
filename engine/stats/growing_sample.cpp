#include "stats/growing_sample.h"

#include <algorithm>
#include <cmath>

#include "sample_mode.h"
#include "stats/sample_arrays.h"
#include "stats/sorts.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

bool GrowingSample::append(std::span<const double> values) {
  std::vector<double> added;
  added.reserve(values.size());
  for (const double x : values) {
    if (isErrorValue(x)) continue;
    if (std::isnan(x)) return false;
    added.push_back(x);
  }
  sortDoubleArray(added);
  // Distinct values and runs as they are once the added values have joined the ordered ones: a run only grows.
  for (std::size_t i = 0; i < added.size(); ++i)
    if ((i == 0 || added[i] != added[i - 1]) && !std::binary_search(ordered_.begin(), ordered_.end(), added[i]))
      ++distinct_;
  mergeSortedValues(ordered_, added);
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (i > 0 && added[i] == added[i - 1]) continue;
    const auto [from, to] = std::equal_range(ordered_.begin(), ordered_.end(), added[i]);
    const auto run = static_cast<std::size_t>(to - from);
    if (run > longestRun_ || (run == longestRun_ && added[i] < longestRunValue_)) {
      longestRun_ = run;
      longestRunValue_ = added[i];
    }
  }
  given_.insert(given_.end(), values.begin(), values.end());
  first_.add(values);
  return true;
}

void GrowingSample::mode(double& mode) const {
  if (!isDiscreteCount(ordered_.size(), distinct_)) {
    calcSampleMode(ordered_, false, mode);
    return;
  }
  // The first value of the longest run, as a scan of the ordered values finds it.
  mode = *std::lower_bound(ordered_.begin(), ordered_.end(), longestRunValue_);
}

}  // namespace vxk::stats
