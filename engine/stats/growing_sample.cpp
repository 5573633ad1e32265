#include "stats/growing_sample.h"

#include <algorithm>
#include <cmath>

#include "sample_mode.h"
#include "stats/sample_arrays.h"
#include "stats/sorts.h"
#include "vxk/value_markers.h"

namespace vxk::stats {

namespace {

// Valid values given while the moments have not been asked for, beyond which the moments take them anyway: a
// series asked for without them (the summary list's) keeps no second copy of its values.
constexpr std::size_t kMostPendingValues = std::size_t{1} << 16;

}  // namespace

bool GrowingSample::append(std::span<const double> values) {
  // The valid values and the first pass over them taken in one read, the pass as SampleFirstPass::add makes it
  // (the same sum in the same order).
  std::vector<double> added(values.size());
  std::size_t valid = 0;
  SampleFirstPass pass = first_;
  for (const double x : values) {
    if (isErrorValue(x)) {
      ++pass.errorCount;
      continue;
    }
    if (std::isnan(x)) return false;
    added[valid++] = x;
    ++pass.count;
    pass.sum += x;
    if (x < pass.min) pass.min = x;
    if (x > pass.max) pass.max = x;
  }
  added.resize(valid);
  // Once the moments have their origin, taking the values now or when asked makes the same sums.
  if (moments_.count() > 0) {
    moments_.add(added);
  } else {
    pending_.insert(pending_.end(), added.begin(), added.end());
    if (pending_.size() > kMostPendingValues) moments();
  }
  sortDoubleArray(added);
  const bool first = ordered_.empty();
  ordered_.insert(added);
  lengthenRuns(added, first);
  first_ = pass;
  return true;
}

void GrowingSample::lengthenRuns(const std::vector<double>& added, bool first) {
  // Only the runs of the values added grow; the first values' runs are where they stand in their order.
  // Ascending: of equal runs the first found is of the smallest value.
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (i > 0 && added[i] == added[i - 1]) continue;
    std::size_t run = 0;
    if (first)
      while (i + run < added.size() && added[i + run] == added[i]) ++run;
    else
      run = ordered_.upTo(added[i]) - ordered_.below(added[i]);
    if (run > longestRun_ || (run == longestRun_ && added[i] < longestRunValue_)) {
      longestRun_ = run;
      longestRunValue_ = added[i];
    }
  }
}

const RunningMoments& GrowingSample::moments() const {
  moments_.add(pending_);
  pending_.clear();
  pending_.shrink_to_fit();
  return moments_;
}

void GrowingSample::mode(double& mode) const {
  if (!isDiscreteCount(ordered_.size(), ordered_.distinct())) {
    calcSampleMode(ordered_, false, mode);
    return;
  }
  // The first value of the longest run, as a scan of the ordered values finds it.
  mode = ordered_[ordered_.below(longestRunValue_)];
}

}  // namespace vxk::stats
