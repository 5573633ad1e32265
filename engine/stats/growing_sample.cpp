#include "stats/growing_sample.h"

#include <algorithm>
#include <cmath>

#include "sample_mode.h"
#include "stats/sample_arrays.h"
#include "stats/sorts.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

bool GrowingSample::append(std::span<const double> values) {
  if (!takeIn(values)) return false;
  given_.insert(given_.end(), values.begin(), values.end());
  return true;
}

bool GrowingSample::append(std::vector<double>&& values) {
  if (!takeIn(values)) return false;
  if (given_.empty())
    given_ = std::move(values);
  else
    given_.insert(given_.end(), values.begin(), values.end());
  return true;
}

bool GrowingSample::takeIn(std::span<const double> values) {
  // The valid values and the first pass over them taken in one read, the pass as SampleFirstPass::add makes it
  // (the same sum in the same order).
  std::vector<double> added(values.size());
  std::size_t valid = 0;
  SampleFirstPass first = first_;
  for (const double x : values) {
    if (isErrorValue(x)) {
      ++first.errorCount;
      continue;
    }
    if (std::isnan(x)) return false;
    added[valid++] = x;
    ++first.count;
    first.sum += x;
    if (x < first.min) first.min = x;
    if (x > first.max) first.max = x;
  }
  added.resize(valid);
  sortDoubleArray(added);
  if (ordered_.empty()) {
    takeFirst(std::move(added));
  } else {
    takeMore(added);
  }
  first_ = first;
  return true;
}

// The first values (a whole run's series read at its end): their runs are where they stand in the order.
void GrowingSample::takeFirst(std::vector<double>&& added) {
  for (std::size_t i = 0; i < added.size();) {
    std::size_t end = i + 1;
    while (end < added.size() && added[end] == added[i]) ++end;
    ++distinct_;
    // Ascending: a run as long as the longest so far is of a larger value.
    if (end - i > longestRun_) {
      longestRun_ = end - i;
      longestRunValue_ = added[i];
    }
    i = end;
  }
  ordered_ = std::move(added);
}

void GrowingSample::takeMore(const std::vector<double>& added) {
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
